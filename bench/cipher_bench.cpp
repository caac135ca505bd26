// In-memory speed of the cipher layers, sealing and opening 64 MiB as a file
// streams through them: each 1 MiB piece is copied into a buffer, as a read
// does, and written into the layer. Baselines measured in the same run: the
// copies alone, and Crypto++'s XChaCha20-Poly1305, which the XChaCha layer
// was built on before. The cost of a small file, keying a layer and sealing
// 4 KiB, is measured the same ways.
#include <benchmark/benchmark.h>
#include <cryptopp/chachapoly.h>

#include <cstring>
#include <vector>

#include "engine/aead_layer.h"

namespace {

// 64 MiB in 1 MiB pieces, so each full pass makes 64 writes of 1,048,576 bytes into the layer.
constexpr std::size_t kTotal = std::size_t{64} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Drops what it is given, but DoNotOptimize and ClobberMemory make the layer's output count as
// used, so the work of producing it cannot be optimised away; the using-declaration keeps
// ByteSink's other write overloads visible beside this override.
class DiscardingSink final : public morva::ByteSink {
 public:
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
};

// Built on the first call and shared by every benchmark after it, so later passes pay no fill.
const std::vector<std::uint8_t>& message() {
  static const std::vector<std::uint8_t> bytes(kTotal, 0x5a);
  return bytes;
}

// The key ignores the mode: 32 bytes of 7 for both ciphers. The IV is 12 bytes for AesGcm and 24
// for any other mode.
std::vector<std::uint8_t> keyOf(morva::Aead) { return std::vector<std::uint8_t>(32, 7); }
std::vector<std::uint8_t> ivOf(morva::Aead aead) {
  return std::vector<std::uint8_t>(aead == morva::Aead::AesGcm ? 12 : 24, 9);
}

// One static buffer serves all calls. The min trims the last piece when the length is not a
// multiple of kPiece: 67,108,880 bytes would end in a 16-byte piece.
void streamInPieces(morva::ByteSink& sink, const std::vector<std::uint8_t>& bytes) {
  static std::vector<std::uint8_t> piece(kPiece);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    std::memcpy(piece.data(), bytes.data() + at, size);
    sink.write(piece.data(), size);
  }
}

// The cost of the copies alone, the floor the layers are set against.
void BM_Memcpy(benchmark::State& state) {
  DiscardingSink sink;
  for (auto _ : state) streamInPieces(sink, message());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_Memcpy);

// The layer is built inside the loop, so keying is paid on each pass, and finish is called so the
// layer's last output reaches the sink within the timed pass.
void BM_Seal(benchmark::State& state, morva::Aead aead) {
  DiscardingSink sink;
  for (auto _ : state) {
    morva::SealingSink layer(aead, keyOf(aead), ivOf(aead), sink);
    streamInPieces(layer, message());
    layer.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK_CAPTURE(BM_Seal, AesGcm, morva::Aead::AesGcm);
BENCHMARK_CAPTURE(BM_Seal, XChaCha20Poly1305, morva::Aead::XChaCha20Poly1305);

// The sealed bytes are made once, untimed, with the same key and IV the opening layer uses, and
// the throughput counts the 64 MiB of plaintext rather than the sealed length.
void BM_Open(benchmark::State& state, morva::Aead aead) {
  std::vector<std::uint8_t> sealed;
  {
    std::string text;
    morva::StringSink sink(text);
    morva::SealingSink layer(aead, keyOf(aead), ivOf(aead), sink);
    streamInPieces(layer, message());
    layer.finish();
    sealed.assign(text.begin(), text.end());
  }
  DiscardingSink sink;
  for (auto _ : state) {
    morva::OpeningSink layer(aead, keyOf(aead), ivOf(aead), sink);
    streamInPieces(layer, sealed);
    layer.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK_CAPTURE(BM_Open, AesGcm, morva::Aead::AesGcm);
BENCHMARK_CAPTURE(BM_Open, XChaCha20Poly1305, morva::Aead::XChaCha20Poly1305);

constexpr std::size_t kSmallFile = 4096;

// Keying plus 4 KiB, counted as one item per pass, so the rate reads as small files per second.
void BM_SealSmallFile(benchmark::State& state, morva::Aead aead) {
  const auto key = keyOf(aead);
  const auto iv = ivOf(aead);
  DiscardingSink sink;
  for (auto _ : state) {
    morva::SealingSink layer(aead, key, iv, sink);
    layer.write(message().data(), kSmallFile);
    layer.finish();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_SealSmallFile, AesGcm, morva::Aead::AesGcm);
BENCHMARK_CAPTURE(BM_SealSmallFile, XChaCha20Poly1305, morva::Aead::XChaCha20Poly1305);

// One call seals the 4 KiB into the front of sealed and puts the tag right after it, with the IV
// as nonce and no associated data. A fresh cipher object on each pass keeps keying in the figure.
void BM_SealSmallFileCryptoppXChaCha20Poly1305(benchmark::State& state) {
  const auto key = keyOf(morva::Aead::XChaCha20Poly1305);
  const auto iv = ivOf(morva::Aead::XChaCha20Poly1305);
  std::vector<std::uint8_t> sealed(kSmallFile + morva::kTagBytes);
  for (auto _ : state) {
    CryptoPP::XChaCha20Poly1305::Encryption cipher;
    cipher.SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
    cipher.EncryptAndAuthenticate(sealed.data(), sealed.data() + kSmallFile, morva::kTagBytes, iv.data(),
                                  static_cast<int>(iv.size()), nullptr, 0, message().data(), kSmallFile);
    benchmark::DoNotOptimize(sealed.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SealSmallFileCryptoppXChaCha20Poly1305);

// Unlike streamInPieces, the pieces are read straight from message into one reused buffer with no
// copy first. TruncatedFinal then produces the tag.
void BM_SealCryptoppXChaCha20Poly1305(benchmark::State& state) {
  const auto key = keyOf(morva::Aead::XChaCha20Poly1305);
  const auto iv = ivOf(morva::Aead::XChaCha20Poly1305);
  std::vector<std::uint8_t> target(kPiece);
  std::uint8_t tag[morva::kTagBytes];
  for (auto _ : state) {
    CryptoPP::XChaCha20Poly1305::Encryption cipher;
    cipher.SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
    for (std::size_t at = 0; at < kTotal; at += kPiece)
      cipher.ProcessData(target.data(), message().data() + at, kPiece);
    cipher.TruncatedFinal(tag, sizeof tag);
    benchmark::DoNotOptimize(tag);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_SealCryptoppXChaCha20Poly1305);

}  // namespace

BENCHMARK_MAIN();
