// The LZHUF codec's speed both ways, and the size of what the station
// compresses against fbb's own stream of the same text (msg-5k: fbb sent
// 1,763 bytes), all in one run. A call must never wait for the codec: at
// 1200 bd a message moves at about 150 bytes a second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbb/compressed_stream.h"
#include "fbb/lzhuf.h"

namespace kvt {
namespace {

std::string fixture(const char* name) {
  std::ifstream f(std::string(KVT_SOURCE_DIR) + "/fbb/testdata/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// About 1 MB of message text: the words of fbb's decoded 5k message drawn
// in a fixed pseudo-random order, lines of about 70 characters, so that the
// window holds text as varied as a day of bulletins (the same message over
// and over would be all full-length matches).
std::string corpus() {
  const std::string one = fixture("msg-5k.decoded");
  std::vector<std::string> words;
  std::istringstream in(one);
  for (std::string w; in >> w;) words.push_back(w);
  std::string all;
  uint32_t seed = 12345;
  size_t line = 0;
  while (all.size() < (1u << 20)) {
    seed = seed * 1103515245u + 12345u;
    const std::string& w = words[(seed >> 8) % words.size()];
    all += w;
    line += w.size() + 1;
    if (line > 70) {
      all += "\r\n";
      line = 0;
    } else {
      all += ' ';
    }
  }
  return all;
}

void BM_Compress(benchmark::State& state) {
  const std::string text = corpus();
  size_t out = 0;
  for (auto _ : state) {
    const std::string c = lzhufEncode(text);
    out = c.size();
    benchmark::DoNotOptimize(c.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["ratio_out_in"] = static_cast<double>(out) / static_cast<double>(text.size());
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
  const std::string text = corpus();
  const std::string coded = lzhufEncode(text);
  std::string back;
  for (auto _ : state) {
    if (!lzhufDecode(coded, text.size(), back)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

// The station's stream of fbb's text against fbb's own stream, and the
// compressed size against the text as posted.
void BM_AgainstFbb(benchmark::State& state) {
  const std::string fbbStream = fixture("msg-5k.b1");
  const std::string text = fixture("msg-5k.decoded");
  size_t own = 0;
  for (auto _ : state) {
    const std::string s = compressStream(text, 1);
    own = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["own_bytes"] = static_cast<double>(own);
  state.counters["fbb_bytes"] = static_cast<double>(fbbStream.size());
  state.counters["own_vs_fbb"] = static_cast<double>(own) / static_cast<double>(fbbStream.size());
  state.counters["vs_text"] = static_cast<double>(own) / static_cast<double>(fixture("msg-5k.txt").size());
}
BENCHMARK(BM_AgainstFbb);

}  // namespace
}  // namespace kvt
