// LZHUF: the LZSS match finder (a binary search tree over the window), the
// adaptive Huffman model both sides keep in step, and the fixed code of the
// distances' upper bits.
#include "fbb/lzhuf.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <memory>

namespace kvt {
namespace {

constexpr unsigned kWindow = 2048;   // N
constexpr unsigned kLookahead = 60;  // F: the longest match
constexpr unsigned kThreshold = 2;   // a match of 2 or less goes as literals
constexpr unsigned kSymbols = 256 - kThreshold + kLookahead;  // literals, then lengths 3..60
constexpr unsigned kNodes = kSymbols * 2 - 1;                 // T
constexpr unsigned kRoot = kNodes - 1;                        // R
constexpr uint32_t kMaxFreq = 0x8000;

// The prefix code of a distance's upper six bits: 1 code of 3 bits, 3 of 4,
// 8 of 5, 12 of 6, 24 of 7, 16 of 8, assigned in order (canonical).
struct DistanceCode {
  std::array<uint8_t, 64> length{};
  std::array<uint8_t, 64> code{};    // left-aligned in 8 bits
  std::array<uint8_t, 256> upper{};  // by the next 8 bits: the upper six bits
  std::array<uint8_t, 256> bits{};   // ... and the length of their code
  constexpr DistanceCode() {
    constexpr std::array<unsigned, 6> counts{1, 3, 8, 12, 24, 16};
    unsigned sym = 0, next = 0;  // next code, as a fraction of 256
    for (unsigned l = 0; l < counts.size(); ++l) {
      const unsigned len = l + 3;
      for (unsigned n = 0; n < counts[l]; ++n, ++sym) {
        length[sym] = static_cast<uint8_t>(len);
        code[sym] = static_cast<uint8_t>(next);
        const unsigned span = 256u >> len;
        for (unsigned b = next; b < next + span; ++b) {
          upper[b] = static_cast<uint8_t>(sym);
          bits[b] = static_cast<uint8_t>(len);
        }
        next += span;
      }
    }
  }
};
constexpr DistanceCode kDistance;

// The adaptive Huffman tree. Nodes 0..R; son[n] is the left child of an
// inner node (the right one is son[n]+1) or kNodes+symbol for a leaf; freq
// is kept sorted ascending, and a node whose count grows past its right
// neighbours swaps with the last of them.
class Model {
 public:
  Model() {
    for (unsigned i = 0; i < kSymbols; ++i) {
      freq_[i] = 1;
      son_[i] = i + kNodes;
      prnt_[i + kNodes] = i;
    }
    for (unsigned i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1];
      son_[j] = i;
      prnt_[i] = prnt_[i + 1] = j;
    }
    freq_[kNodes] = 0xFFFF;  // stops the scan in update
    prnt_[kRoot] = 0;
  }

  unsigned son(unsigned node) const { return son_[node]; }
  unsigned leaf(unsigned symbol) const { return prnt_[symbol + kNodes]; }
  unsigned parent(unsigned node) const { return prnt_[node]; }

  void update(unsigned symbol) {
    if (freq_[kRoot] == kMaxFreq) rebuild();
    unsigned c = prnt_[symbol + kNodes];
    do {
      const uint32_t k = ++freq_[c];
      unsigned l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[++l]) {
        }
        --l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        const unsigned i = son_[c];
        prnt_[i] = l;
        if (i < kNodes) prnt_[i + 1] = l;
        const unsigned j = son_[l];
        son_[l] = i;
        prnt_[j] = c;
        if (j < kNodes) prnt_[j + 1] = c;
        son_[c] = j;
        c = l;
      }
      c = prnt_[c];
    } while (c != 0);
  }

 private:
  // Halves the leaves' counts and builds the tree again from them.
  void rebuild() {
    unsigned j = 0;
    for (unsigned i = 0; i < kNodes; ++i) {
      if (son_[i] >= kNodes) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    for (unsigned i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      const uint32_t f = freq_[i] + freq_[i + 1];
      unsigned k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      for (unsigned m = n; m > k; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
      freq_[k] = f;
      son_[k] = i;
    }
    for (unsigned i = 0; i < kNodes; ++i) {
      const unsigned k = son_[i];
      if (k >= kNodes) {
        prnt_[k] = i;
      } else {
        prnt_[k] = prnt_[k + 1] = i;
      }
    }
  }

  std::array<uint32_t, kNodes + 1> freq_{};
  std::array<unsigned, kNodes + kSymbols> prnt_{};
  std::array<unsigned, kNodes> son_{};
};

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // The low `count` bits of `value`, most significant first.
  void put(unsigned count, uint32_t value) {
    for (unsigned i = count; i-- > 0;) {
      acc_ = static_cast<uint8_t>((static_cast<unsigned>(acc_) << 1) | ((value >> i) & 1u));
      if (++fill_ == 8) {
        out_.push_back(static_cast<char>(acc_));
        acc_ = 0;
        fill_ = 0;
      }
    }
  }
  void flush() {
    if (fill_ > 0) out_.push_back(static_cast<char>(static_cast<unsigned>(acc_) << (8 - fill_)));
    acc_ = 0;
    fill_ = 0;
  }

 private:
  std::string& out_;
  uint8_t acc_ = 0;
  unsigned fill_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::string_view data) : data_(data) {}
  // False once the data is used up.
  bool bit(unsigned& b) {
    if (pos_ >= data_.size() * 8) return false;
    b = (static_cast<unsigned>(static_cast<uint8_t>(data_[pos_ / 8])) >> (7 - pos_ % 8)) & 1u;
    ++pos_;
    return true;
  }
  bool bits(unsigned count, unsigned& v) {
    v = 0;
    for (unsigned i = 0; i < count; ++i) {
      unsigned b = 0;
      if (!bit(b)) return false;
      v = (v << 1) | b;
    }
    return true;
  }
  // Whole bytes not reached.
  size_t bytesLeft() const { return data_.size() - (pos_ + 7) / 8; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

void encodeSymbol(Model& m, BitWriter& w, unsigned symbol) {
  // The path from the leaf up to the root, then written root first.
  uint32_t path = 0;
  unsigned depth = 0;
  unsigned k = m.leaf(symbol);
  do {
    path |= (k & 1u) << depth;
    ++depth;
    k = m.parent(k);
  } while (k != kRoot);
  w.put(depth, path);
  m.update(symbol);
}

void encodeDistance(BitWriter& w, unsigned distance) {
  const unsigned upper = distance >> 6;
  w.put(kDistance.length[upper], static_cast<uint32_t>(kDistance.code[upper] >> (8 - kDistance.length[upper])));
  w.put(6, distance & 0x3Fu);
}

// The match finder: every window position is a node of a binary search tree
// keyed by the kLookahead bytes from it; roots by first byte.
class Matcher {
 public:
  static constexpr unsigned kNil = kWindow;

  Matcher() {
    rson_.fill(kNil);
    dad_.fill(kNil);
    lson_.fill(kNil);
  }

  // The window, its first kLookahead-1 bytes repeated after it so that a
  // key never wraps, and room for the last 8-byte load of commonLength.
  std::array<uint8_t, kWindow + kLookahead - 1 + 8> text{};
  unsigned matchLength = 0;
  unsigned matchPosition = 0;

  // The bytes a and b have in common from the second on, up to kLookahead
  // (the first is the same by the tree's root), 8 at a time.
  static unsigned commonLength(const uint8_t* a, const uint8_t* b) {
    unsigned i = 1;
    while (i < kLookahead) {
      uint64_t x = 0, y = 0;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      const uint64_t d = x ^ y;
      if (d != 0) {
        // The first differing byte in memory order.
        const unsigned at = i + (std::endian::native == std::endian::little ? static_cast<unsigned>(std::countr_zero(d))
                                                                             : static_cast<unsigned>(std::countl_zero(d))) / 8;
        return at < kLookahead ? at : kLookahead;
      }
      i += 8;
    }
    return kLookahead;
  }

  void insert(unsigned r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    unsigned p = kWindow + 1 + key[0];
    rson_[r] = lson_[r] = kNil;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson_[p] != kNil) {
          p = rson_[p];
        } else {
          rson_[p] = r;
          dad_[r] = p;
          return;
        }
      } else {
        if (lson_[p] != kNil) {
          p = lson_[p];
        } else {
          lson_[p] = r;
          dad_[r] = p;
          return;
        }
      }
      const unsigned i = commonLength(key, &text[p]);
      cmp = i < kLookahead ? static_cast<int>(key[i]) - static_cast<int>(text[p + i]) : 0;
      if (i > kThreshold) {
        const unsigned distance = ((r - p) & (kWindow - 1)) - 1;
        if (i > matchLength) {
          matchPosition = distance;
          matchLength = i;
          if (matchLength >= kLookahead) break;
        } else if (i == matchLength && distance < matchPosition) {
          matchPosition = distance;
        }
      }
    }
    // A full-length match: r takes p's place in the tree.
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = r;
    dad_[rson_[p]] = r;
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = r;
    } else {
      lson_[dad_[p]] = r;
    }
    dad_[p] = kNil;
  }

  void remove(unsigned p) {
    if (dad_[p] == kNil) return;
    unsigned q;
    if (rson_[p] == kNil) {
      q = lson_[p];
    } else if (lson_[p] == kNil) {
      q = rson_[p];
    } else {
      q = lson_[p];
      if (rson_[q] != kNil) {
        do {
          q = rson_[q];
        } while (rson_[q] != kNil);
        rson_[dad_[q]] = lson_[q];
        dad_[lson_[q]] = dad_[q];
        lson_[q] = lson_[p];
        dad_[lson_[p]] = q;
      }
      rson_[q] = rson_[p];
      dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p) {
      rson_[dad_[p]] = q;
    } else {
      lson_[dad_[p]] = q;
    }
    dad_[p] = kNil;
  }

 private:
  std::array<unsigned, kWindow + 1> lson_{};
  std::array<unsigned, kWindow + 257> rson_{};
  std::array<unsigned, kWindow + 1> dad_{};
};

}  // namespace

std::string lzhufEncode(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() / 2 + 16);
  auto model = std::make_unique<Model>();
  auto tree = std::make_unique<Matcher>();
  Matcher& t = *tree;
  BitWriter w(out);
  size_t in = 0;
  unsigned s = 0, r = kWindow - kLookahead;
  for (unsigned i = 0; i < r; ++i) t.text[i] = ' ';
  unsigned len = 0;
  for (; len < kLookahead && in < text.size(); ++len) t.text[r + len] = static_cast<uint8_t>(text[in++]);
  for (unsigned i = 1; i <= kLookahead; ++i) t.insert(r - i);
  t.insert(r);
  do {
    if (t.matchLength > len) t.matchLength = len;
    if (t.matchLength <= kThreshold) {
      t.matchLength = 1;
      encodeSymbol(*model, w, t.text[r]);
    } else {
      encodeSymbol(*model, w, 255 - kThreshold + t.matchLength);
      encodeDistance(w, t.matchPosition);
    }
    const unsigned last = t.matchLength;
    unsigned i = 0;
    for (; i < last && in < text.size(); ++i) {
      const auto c = static_cast<uint8_t>(text[in++]);
      t.remove(s);
      t.text[s] = c;
      if (s < kLookahead - 1) t.text[s + kWindow] = c;
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      t.insert(r);
    }
    for (; i < last; ++i) {
      t.remove(s);
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      if (--len) t.insert(r);
    }
  } while (len > 0);
  w.flush();
  return out;
}

bool lzhufDecode(std::string_view data, size_t length, std::string& out) {
  out.clear();
  if (length == 0) return data.empty();
  out.reserve(length);
  auto model = std::make_unique<Model>();
  std::array<uint8_t, kWindow> window;
  window.fill(' ');
  unsigned r = kWindow - kLookahead;
  BitReader in(data);
  while (out.size() < length) {
    unsigned c = model->son(kRoot);
    while (c < kNodes) {
      unsigned b = 0;
      if (!in.bit(b)) return false;
      c = model->son(c + b);
    }
    c -= kNodes;
    model->update(c);
    if (c < 256) {
      out.push_back(static_cast<char>(c));
      window[r] = static_cast<uint8_t>(c);
      r = (r + 1) & (kWindow - 1);
      continue;
    }
    unsigned head = 0;
    if (!in.bits(8, head)) {
      // The last code may be shorter than 8 bits plus the six low ones: take
      // what there is only when it is enough.
      return false;
    }
    const unsigned upper = kDistance.upper[head];
    unsigned low = 0;
    if (!in.bits(kDistance.bits[head] - 2, low)) return false;
    const unsigned distance = (upper << 6) | (((head << (kDistance.bits[head] - 2)) | low) & 0x3Fu);
    const unsigned count = c - 255 + kThreshold;
    if (count > length - out.size()) return false;
    unsigned from = (r - distance - 1) & (kWindow - 1);
    for (unsigned k = 0; k < count; ++k) {
      const uint8_t b = window[(from + k) & (kWindow - 1)];
      out.push_back(static_cast<char>(b));
      window[r] = b;
      r = (r + 1) & (kWindow - 1);
    }
  }
  return in.bytesLeft() == 0;
}

}  // namespace kvt
