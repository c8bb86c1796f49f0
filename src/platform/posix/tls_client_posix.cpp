// TLS through OpenSSL over a pair of memory BIOs: the session never sees the
// socket, so the caller's polling and silence limit apply to the handshake too.
// The trusted roots are OpenSSL's default ones (SSL_CERT_FILE and SSL_CERT_DIR
// name others, which is how the tests bring their own authority).
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

#include "platform/platform.h"

namespace platform {
namespace {

// One context for every session of the process, made at the first: it reads the
// trusted roots once rather than for each mail. Sessions of one context may be
// made on several threads at once.
SSL_CTX* SharedContext() {
  static SSL_CTX* const context = [] {
    SSL_CTX* made = SSL_CTX_new(TLS_client_method());
    if (!made) return made;
    SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
    SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(made) != 1) {
      SSL_CTX_free(made);
      return static_cast<SSL_CTX*>(nullptr);
    }
    return made;
  }();
  return context;
}

}  // namespace

struct TlsClient::Session {
  SSL* ssl = nullptr;
  BIO* from_peer = nullptr;  // owned by ssl
  BIO* to_peer = nullptr;    // owned by ssl
  State state = State::kIdle;
  std::string failure;
  bool certificate_refused = false;

  ~Session() {
    if (ssl) SSL_free(ssl);
  }

  void Fail(const std::string& why) {
    state = State::kFailed;
    failure = why;
    const unsigned long error = ERR_get_error();
    if (error != 0) {
      char text[256];
      ERR_error_string_n(error, text, sizeof(text));
      failure += ": ";
      failure += text;
    }
    const long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (verify != X509_V_OK) {
      certificate_refused = true;
      failure += " (";
      failure += X509_verify_cert_error_string(verify);
      failure += ")";
    }
    ERR_clear_error();
  }

  void Drain(std::string& out) {
    char piece[4096];
    int got;
    while ((got = BIO_read(to_peer, piece, sizeof(piece))) > 0)
      out.append(piece, static_cast<size_t>(got));
  }

  void ReadPlain(std::string& plain) {
    char piece[4096];
    while (state == State::kReady) {
      const int got = SSL_read(ssl, piece, sizeof(piece));
      if (got > 0) {
        plain.append(piece, static_cast<size_t>(got));
        continue;
      }
      const int error = SSL_get_error(ssl, got);
      if (error == SSL_ERROR_WANT_READ) return;
      if (error == SSL_ERROR_ZERO_RETURN) {
        state = State::kClosed;
        return;
      }
      Fail("TLS record refused");
    }
  }

  void Handshake() {
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
      state = State::kReady;
      return;
    }
    if (SSL_get_error(ssl, result) != SSL_ERROR_WANT_READ) Fail("TLS handshake failed");
  }
};

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Start(const std::string& host, std::string& to_peer) {
  session_ = std::make_unique<Session>();
  Session& s = *session_;
  SSL_CTX* context = SharedContext();
  if (!context) {
    s.Fail("no TLS context or no trusted roots");
    return false;
  }
  s.ssl = SSL_new(context);
  s.from_peer = BIO_new(BIO_s_mem());
  s.to_peer = BIO_new(BIO_s_mem());
  if (!s.ssl || !s.from_peer || !s.to_peer) {
    if (s.from_peer) BIO_free(s.from_peer);
    if (s.to_peer) BIO_free(s.to_peer);
    s.Fail("no TLS session");
    return false;
  }
  SSL_set_bio(s.ssl, s.from_peer, s.to_peer);
  // An address is checked against the certificate's IP entries, a name against
  // its DNS entries, and only a name is sent as the server name.
  in_addr address{};
  X509_VERIFY_PARAM* check = SSL_get0_param(s.ssl);
  X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const bool is_address = inet_pton(AF_INET, host.c_str(), &address) == 1;
  const bool named = is_address ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) == 1
                                : X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0) == 1 &&
                                      SSL_set_tlsext_host_name(s.ssl, host.c_str()) == 1;
  if (host.empty() || !named) {
    s.Fail("bad server name");
    return false;
  }
  SSL_set_connect_state(s.ssl);
  s.state = State::kHandshaking;
  s.Handshake();
  s.Drain(to_peer);
  return s.state == State::kHandshaking;
}

TlsClient::State TlsClient::Take(const char* data, size_t bytes, std::string& to_peer,
                                 std::string& plain) {
  if (!session_) return State::kIdle;
  Session& s = *session_;
  if (s.state != State::kHandshaking && s.state != State::kReady) return s.state;
  while (bytes > 0) {
    const int piece = static_cast<int>(bytes > INT_MAX ? INT_MAX : bytes);
    const int put = BIO_write(s.from_peer, data, piece);
    if (put <= 0) {
      s.Fail("TLS buffer refused");
      return s.state;
    }
    data += put;
    bytes -= static_cast<size_t>(put);
  }
  if (s.state == State::kHandshaking) s.Handshake();
  // What arrived with the handshake's last flight may already be the peer's data.
  s.ReadPlain(plain);
  s.Drain(to_peer);
  return s.state;
}

bool TlsClient::Seal(const char* data, size_t bytes, std::string& to_peer) {
  if (!session_ || session_->state != State::kReady) return false;
  Session& s = *session_;
  while (bytes > 0) {
    const int piece = static_cast<int>(bytes > 16384 ? 16384 : bytes);
    const int put = SSL_write(s.ssl, data, piece);
    if (put <= 0) {
      s.Fail("TLS write failed");
      return false;
    }
    data += put;
    bytes -= static_cast<size_t>(put);
    s.Drain(to_peer);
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
