// Feeds the TLS session of the mail client (over memory, as it runs natively)
// what a server sends. Two ways, by the first byte's low bit:
//  - handshake: the rest of the input, in pieces, answers the client's hello.
//    Checks: without the server's key no session becomes ready, no plain data
//    comes out, a failed or closed session stays so and has a reason, and
//    nothing can be sealed;
//  - records: a real handshake with a server in memory (a certificate made at
//    start and trusted for the run), then the server's records of the input's
//    text, cut into pieces of the second byte's size, with one byte flipped at
//    the position the third and fourth bytes give (none past the end).
//    Checks: the plain text that comes out is always a start of what the server
//    sent, and all of it when nothing was flipped; a flipped record never gives
//    other bytes.
//
// Input: mode byte, piece size, flip position (two bytes, little-endian), flip
// mask, then the bytes.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

using fuzz::Check;
using State = platform::TlsClient::State;

SSL_CTX* g_server_context = nullptr;

// A self-signed certificate for "localhost", which the client is told to trust
// (SSL_CERT_FILE), with its key for the server in memory.
bool MakeServer(const fuzz::fs::path& directory) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (!key || !certificate) return false;
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  for (const auto& [nid, value] :
       {std::pair{NID_subject_alt_name, "DNS:localhost"}, {NID_basic_constraints, "CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (!X509_sign(certificate, key, EVP_sha256())) return false;
  const std::string pem = (directory / "server.pem").string();
  FILE* file = std::fopen(pem.c_str(), "w");
  if (!file) return false;
  PEM_write_X509(file, certificate);
  std::fclose(file);
  ::setenv("SSL_CERT_FILE", pem.c_str(), 1);
  g_server_context = SSL_CTX_new(TLS_server_method());
  return g_server_context && SSL_CTX_use_certificate(g_server_context, certificate) == 1 &&
         SSL_CTX_use_PrivateKey(g_server_context, key) == 1;
}

std::string Drain(BIO* bio) {
  std::string out;
  char piece[4096];
  int got;
  while ((got = BIO_read(bio, piece, sizeof(piece))) > 0)
    out.append(piece, static_cast<size_t>(got));
  return out;
}

void CheckHandshakeBytes(const uint8_t* data, size_t size, size_t piece) {
  platform::TlsClient client;
  std::string to_peer, plain;
  Check(client.Start("localhost", to_peer));
  Check(!to_peer.empty() && static_cast<uint8_t>(to_peer[0]) == 0x16);  // a handshake record
  State state = State::kHandshaking;
  for (size_t at = 0; at < size; at += piece) {
    const State before = state;
    to_peer.clear();
    state = client.Take(reinterpret_cast<const char*>(data + at), std::min(piece, size - at),
                        to_peer, plain);
    Check(state != State::kReady && state != State::kIdle);
    if (before == State::kFailed || before == State::kClosed) Check(state == before);
  }
  Check(plain.empty());
  if (state == State::kFailed) Check(!client.Failure().empty());
  std::string sealed;
  Check(!client.Seal("x", 1, sealed) && sealed.empty());
}

void CheckRecords(const uint8_t* data, size_t size, size_t piece, size_t flip_at, uint8_t mask) {
  SSL* server = SSL_new(g_server_context);
  BIO* from_client = BIO_new(BIO_s_mem());
  BIO* to_client = BIO_new(BIO_s_mem());
  SSL_set_bio(server, from_client, to_client);
  SSL_set_accept_state(server);
  platform::TlsClient client;
  std::string to_server, plain;
  Check(client.Start("localhost", to_server));
  for (int round = 0; round < 8 && client.CurrentState() == State::kHandshaking; ++round) {
    BIO_write(from_client, to_server.data(), static_cast<int>(to_server.size()));
    to_server.clear();
    SSL_do_handshake(server);
    const std::string flight = Drain(to_client);
    if (!flight.empty()) client.Take(flight.data(), flight.size(), to_server, plain);
  }
  Check(client.CurrentState() == State::kReady);
  BIO_write(from_client, to_server.data(), static_cast<int>(to_server.size()));
  SSL_do_handshake(server);
  // The server's records after the handshake (session tickets) come first.
  std::string records = Drain(to_client);

  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty()) Check(SSL_write(server, text.data(), static_cast<int>(text.size())) > 0);
  records += Drain(to_client);
  const bool flipped = mask != 0 && flip_at < records.size();
  if (flipped) records[flip_at] = static_cast<char>(records[flip_at] ^ mask);
  plain.clear();
  for (size_t at = 0; at < records.size(); at += piece) {
    std::string answer;
    client.Take(records.data() + at, std::min(piece, records.size() - at), answer, plain);
  }
  Check(text.compare(0, plain.size(), plain) == 0);
  if (!flipped) Check(plain == text && client.CurrentState() == State::kReady);
  SSL_free(server);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Check(MakeServer(fuzz::MakeScratch("tls_record_fuzz")));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const size_t piece = data[1] == 0 ? 1 : data[1];
  const size_t flip_at = static_cast<size_t>(data[2]) | static_cast<size_t>(data[3]) << 8;
  if (data[0] & 1)
    CheckRecords(data + 5, size - 5, piece, flip_at, data[4]);
  else
    CheckHandshakeBytes(data + 5, size - 5, piece);
  return 0;
}
