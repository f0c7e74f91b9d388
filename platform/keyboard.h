// Keys as the station knows them: Escape 27, Enter 13, Backspace 8, printable
// bytes as themselves (code page 437), and extended keys (on the wire of the
// old PC keyboard: 0 followed by a scan code) as extended = true with code:
// Up 72, Down 80, Page Up 73, Page Down 81, Home 71, End 79, Insert 82, Delete 83.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kvt {

struct Key {
  int code = 0;
  bool extended = false;
  bool operator==(const Key&) const = default;
};

namespace keys {
inline constexpr Key kEscape{27, false};
inline constexpr Key kEnter{13, false};
inline constexpr Key kBackspace{8, false};
inline constexpr Key kUp{72, true};
inline constexpr Key kDown{80, true};
inline constexpr Key kPageUp{73, true};
inline constexpr Key kPageDown{81, true};
inline constexpr Key kHome{71, true};
inline constexpr Key kEnd{79, true};
inline constexpr Key kInsert{82, true};
inline constexpr Key kDelete{83, true};
inline constexpr Key ch(char c) { return Key{static_cast<unsigned char>(c), false}; }
}  // namespace keys

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key if one is waiting; never blocks.
  virtual std::optional<Key> poll() = 0;
  // Descriptor to wait on with poll(), -1 when there is none.
  virtual int pollFd() const = 0;
  // False once input has ended for good (terminal gone, script used up):
  // a waiting read then gets Escape instead of blocking for ever.
  virtual bool alive() const = 0;
};

// Keys queued by a test.
class FakeKeyboard : public Keyboard {
 public:
  std::optional<Key> poll() override;
  int pollFd() const override { return -1; }
  bool alive() const override { return !empty(); }

  void press(Key k) { keys_.push_back(k); }
  // Each byte as a key; "\r" is Enter, "\x1b" Escape.
  void type(std::string_view text);
  bool empty() const { return next_ == keys_.size(); }
  size_t pending() const { return keys_.size() - next_; }

 private:
  // The keys not yet taken are keys_ from next_ on. A vector, not a deque:
  // a keyboard that is never typed on allocates nothing (fuzz targets build
  // thousands of stations a second).
  std::vector<Key> keys_;
  size_t next_ = 0;
};

}  // namespace kvt
