// TLS through the system's security package (Schannel, reached through SSPI),
// over bytes the caller moves to and from the socket. Schannel is told to leave
// the certificate alone; the check is ours, after the handshake, against the
// system's trusted roots and the server's name, so that it is the same on every
// Windows version and under Wine.
#define SECURITY_WIN32
#include <windows.h>
#include <winsock2.h>

#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr ULONG kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                  ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                  ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                  ISC_REQ_MANUAL_CRED_VALIDATION;

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// Whether the certificate's subject alternative names hold the IPv4 address
// (packet order).
bool NamesAddress(PCCERT_CONTEXT certificate, uint32_t address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (!extension) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD names_bytes = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                           &names_bytes))
    return false;
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
            std::memcmp(entry.IPAddress.pbData, &address, 4) == 0;
  }
  LocalFree(names);
  return found;
}

// Tokens Schannel allocates (ISC_REQ_ALLOCATE_MEMORY) go back to it here.
struct OutputToken {
  SecBuffer buffer{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc description{SECBUFFER_VERSION, 1, &buffer};
  ~OutputToken() {
    if (buffer.pvBuffer) FreeContextBuffer(buffer.pvBuffer);
  }
  void AppendTo(std::string& out) const {
    if (buffer.pvBuffer && buffer.cbBuffer > 0)
      out.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
  }
};

}  // namespace

struct TlsClient::Session {
  CredHandle credentials{};
  bool have_credentials = false;
  CtxtHandle context{};
  bool have_context = false;
  SecPkgContext_StreamSizes sizes{};
  std::string host;
  std::string incoming;  // bytes from the peer not yet used
  State state = State::kIdle;
  std::string failure;
  bool certificate_refused = false;

  ~Session() {
    if (have_context) DeleteSecurityContext(&context);
    if (have_credentials) FreeCredentialsHandle(&credentials);
  }

  void Fail(const char* why, SECURITY_STATUS status) {
    state = State::kFailed;
    char text[96];
    std::snprintf(text, sizeof(text), "%s (0x%08lX)", why, static_cast<unsigned long>(status));
    failure = text;
  }

  // The certificate the server showed: a chain to a trusted root, meant for
  // server authentication, naming host.
  bool VerifyPeer() {
    // Every way out below but the last is a refusal of what the server showed.
    certificate_refused = true;
    PCCERT_CONTEXT certificate = nullptr;
    SECURITY_STATUS status =
        QueryContextAttributesA(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate) {
      Fail("the server showed no certificate", status);
      return false;
    }
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {server_auth};
    CERT_CHAIN_PARA chain_para{};
    chain_para.cbSize = sizeof(chain_para);
    chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
    chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    const BOOL built = CertGetCertificateChain(
        nullptr, certificate, nullptr, certificate->hCertStore, &chain_para, 0, nullptr, &chain);
    if (!built || !chain) {
      CertFreeCertificateContext(certificate);
      Fail("no certificate chain", static_cast<SECURITY_STATUS>(GetLastError()));
      return false;
    }
    // The chain's own verdict first: the SSL policy of some systems (Wine's
    // among them) lets a chain that ends at no trusted root through.
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    // An address is looked for among the certificate's IP entries here; the
    // policy compares names only.
    const bool is_address = inet_addr(host.c_str()) != INADDR_NONE;
    const bool address_named = is_address && NamesAddress(certificate, inet_addr(host.c_str()));
    CertFreeCertificateContext(certificate);
    if (trust != CERT_TRUST_NO_ERROR || (is_address && !address_named)) {
      CertFreeCertificateChain(chain);
      Fail(trust != CERT_TRUST_NO_ERROR ? "certificate chain not trusted"
                                        : "certificate not for this address",
           static_cast<SECURITY_STATUS>(trust));
      return false;
    }
    std::wstring name = Wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_para{};
    ssl_para.cbSize = sizeof(ssl_para);
    ssl_para.dwAuthType = AUTHTYPE_SERVER;
    ssl_para.pwszServerName = is_address ? nullptr : name.data();
    CERT_CHAIN_POLICY_PARA policy_para{};
    policy_para.cbSize = sizeof(policy_para);
    policy_para.pvExtraPolicyPara = &ssl_para;
    CERT_CHAIN_POLICY_STATUS policy_status{};
    policy_status.cbSize = sizeof(policy_status);
    const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain,
                                                          &policy_para, &policy_status);
    CertFreeCertificateChain(chain);
    if (!checked || policy_status.dwError != 0) {
      Fail("certificate refused", static_cast<SECURITY_STATUS>(policy_status.dwError));
      return false;
    }
    certificate_refused = false;
    return true;
  }

  // Runs the handshake as far as the bytes that came allow.
  void Handshake(std::string& to_peer) {
    bool asked_for_certificate = false;
    while (state == State::kHandshaking) {
      SecBuffer input[2] = {{static_cast<ULONG>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
                            {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc input_description{SECBUFFER_VERSION, 2, input};
      OutputToken output;
      ULONG attributes = 0;
      const SECURITY_STATUS status = InitializeSecurityContextA(
          &credentials, &context, host.data(), kContextRequest, 0, 0, &input_description, 0,
          nullptr, &output.description, &attributes, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) return;  // the rest of the record is on its way
      output.AppendTo(to_peer);
      // Asked for a client certificate: there is none, and the next call goes on
      // without one. A second time would only repeat.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && !asked_for_certificate) {
        asked_for_certificate = true;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
        Fail("TLS handshake failed", status);
        return;
      }
      if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer > 0)
        incoming.erase(0, incoming.size() - input[1].cbBuffer);
      else
        incoming.clear();
      if (status == SEC_E_OK) {
        if (!VerifyPeer()) return;
        const SECURITY_STATUS sized =
            QueryContextAttributesA(&context, SECPKG_ATTR_STREAM_SIZES, &sizes);
        if (sized != SEC_E_OK) {
          Fail("no TLS record sizes", sized);
          return;
        }
        state = State::kReady;
        return;
      }
      if (incoming.empty()) return;
    }
  }

  // Opens the records that have come whole.
  void Open(std::string& to_peer, std::string& plain) {
    while (state == State::kReady && !incoming.empty()) {
      SecBuffer buffers[4] = {
          {static_cast<ULONG>(incoming.size()), SECBUFFER_DATA, incoming.data()},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = DecryptMessage(&context, &description, 0, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) return;
      if (status == SEC_I_CONTEXT_EXPIRED) {
        state = State::kClosed;
        return;
      }
      if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        Fail("TLS record refused", status);
        return;
      }
      // The buffers point into incoming, which is replaced only after both are read.
      std::string extra;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0)
          plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0)
          extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
      incoming = std::move(extra);
      if (status == SEC_I_RENEGOTIATE) {
        // A handshake message after the handshake (new tickets, a key update):
        // the context takes it, with what followed it.
        state = State::kHandshaking;
        Handshake(to_peer);
      }
    }
  }
};

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Start(const std::string& host, std::string& to_peer) {
  session_ = std::make_unique<Session>();
  Session& s = *session_;
  s.host = host;
  if (host.empty()) {
    s.Fail("no server name", SEC_E_TARGET_UNKNOWN);
    return false;
  }
  SCHANNEL_CRED schannel{};
  schannel.dwVersion = SCHANNEL_CRED_VERSION;
  schannel.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  char package[] = UNISP_NAME_A;
  TimeStamp expiry{};
  SECURITY_STATUS status =
      AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &schannel, nullptr,
                                nullptr, &s.credentials, &expiry);
  if (status != SEC_E_OK) {
    s.Fail("no TLS credentials", status);
    return false;
  }
  s.have_credentials = true;
  OutputToken output;
  ULONG attributes = 0;
  status =
      InitializeSecurityContextA(&s.credentials, nullptr, s.host.data(), kContextRequest, 0, 0,
                                 nullptr, 0, &s.context, &output.description, &attributes, nullptr);
  if (status != SEC_I_CONTINUE_NEEDED) {
    s.Fail("TLS handshake could not start", status);
    return false;
  }
  s.have_context = true;
  output.AppendTo(to_peer);
  s.state = State::kHandshaking;
  return true;
}

TlsClient::State TlsClient::Take(const char* data, size_t bytes, std::string& to_peer,
                                 std::string& plain) {
  if (!session_) return State::kIdle;
  Session& s = *session_;
  if (s.state != State::kHandshaking && s.state != State::kReady) return s.state;
  s.incoming.append(data, bytes);
  if (s.state == State::kHandshaking) s.Handshake(to_peer);
  // What came with the handshake's last flight may already be the peer's data.
  s.Open(to_peer, plain);
  return s.state;
}

bool TlsClient::Seal(const char* data, size_t bytes, std::string& to_peer) {
  if (!session_ || session_->state != State::kReady) return false;
  Session& s = *session_;
  while (bytes > 0) {
    const ULONG piece =
        static_cast<ULONG>(bytes < s.sizes.cbMaximumMessage ? bytes : s.sizes.cbMaximumMessage);
    std::string record(s.sizes.cbHeader + piece + s.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + s.sizes.cbHeader, data, piece);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {piece, SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + piece},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = EncryptMessage(&s.context, 0, &description, 0);
    if (status != SEC_E_OK) {
      s.Fail("TLS record could not be made", status);
      return false;
    }
    to_peer.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    data += piece;
    bytes -= piece;
  }
  return true;
}

TlsClient::State TlsClient::CurrentState() const {
  return session_ ? session_->state : State::kIdle;
}

const std::string& TlsClient::Failure() const {
  static const std::string kNone;
  return session_ ? session_->failure : kNone;
}

}  // namespace platform

namespace platform {

bool TlsClient::CertificateRefused() const {
  return session_ && session_->certificate_refused;
}

}  // namespace platform
