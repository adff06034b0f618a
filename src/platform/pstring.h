// PString: the door's one text type. A length byte, then up to 255 bytes of code page 437 text.
// Positions in the door's algorithms are 1-based (At, Copy, Delete, Insert); operator[] is
// 0-based. Every operation stays inside the 255 bytes: appends beyond the capacity are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class PString {
 public:
  static constexpr int kCapacity = 255;

  // Empty. The bytes past the length are left as they are at run time (see chars_); a PString
  // with static storage is made by the compiler, all zero, so its page is not written at start-up.
  constexpr PString() {
    if (std::is_constant_evaluated())
      for (uint8_t& c : chars_) c = 0;
  }
  PString(const char* text) { Assign(text, text ? std::strlen(text) : 0); }  // NOLINT: implicit by design
  PString(const char* text, size_t n) { Assign(text, n); }
  PString(std::string_view text) { Assign(text.data(), text.size()); }    // NOLINT
  PString(const std::string& text) { Assign(text.data(), text.size()); }  // NOLINT
  static PString Repeat(uint8_t c, int n) {
    PString s;
    for (int i = 0; i < n && s.len_ < kCapacity; ++i) s.chars_[s.len_++] = c;
    return s;
  }
  static PString Char(uint8_t c) { return Repeat(c, 1); }

  int Length() const { return len_; }
  bool Empty() const { return len_ == 0; }
  void SetLength(int n) { len_ = static_cast<uint8_t>(n < 0 ? 0 : (n > kCapacity ? kCapacity : n)); }
  void Clear() { len_ = 0; }

  // 0-based; out of range reads give 0.
  uint8_t operator[](int i) const { return (i >= 0 && i < len_) ? chars_[i] : 0; }
  // 1-based, as the door's algorithms count; out of range gives 0.
  uint8_t At(int pos) const { return (pos >= 1 && pos <= len_) ? chars_[pos - 1] : 0; }
  void Set(int pos, uint8_t c) {
    if (pos >= 1 && pos <= len_) chars_[pos - 1] = c;
  }
  uint8_t Last() const { return len_ ? chars_[len_ - 1] : 0; }

  const uint8_t* Data() const { return chars_; }
  uint8_t* Data() { return chars_; }
  const char* CharData() const { return reinterpret_cast<const char*>(chars_); }
  std::string Str() const { return std::string(CharData(), len_); }
  std::string_view View() const { return std::string_view(CharData(), len_); }

  PString& Append(uint8_t c) {
    if (len_ < kCapacity) chars_[len_++] = c;
    return *this;
  }
  PString& Append(const PString& other) { return AppendBytes(other.chars_, other.len_); }
  PString& AppendBytes(const uint8_t* p, size_t n) {
    size_t room = static_cast<size_t>(kCapacity - len_);
    if (n > room) n = room;
    if (n) std::memmove(chars_ + len_, p, n);
    len_ = static_cast<uint8_t>(len_ + n);
    return *this;
  }
  PString& operator+=(const PString& other) { return Append(other); }
  PString& operator+=(char c) { return Append(static_cast<uint8_t>(c)); }
  friend PString operator+(PString a, const PString& b) { return a.Append(b); }
  friend PString operator+(PString a, const char* b) { return a.Append(PString(b)); }
  friend PString operator+(const char* a, const PString& b) { return PString(a).Append(b); }
  friend PString operator+(PString a, char c) { return a.Append(static_cast<uint8_t>(c)); }

  // Pascal Copy: count characters from pos (1-based); parts outside the text are left out.
  PString Copy(int pos, int count) const {
    PString r;
    if (pos < 1) {
      count += pos - 1;
      pos = 1;
    }
    if (count <= 0 || pos > len_) return r;
    if (count > len_ - pos + 1) count = len_ - pos + 1;
    r.AppendBytes(chars_ + pos - 1, static_cast<size_t>(count));
    return r;
  }
  // Pascal Delete: remove count characters from pos (1-based).
  void Delete(int pos, int count) {
    if (pos < 1 || pos > len_ || count <= 0) return;
    if (count > len_ - pos + 1) count = len_ - pos + 1;
    std::memmove(chars_ + pos - 1, chars_ + pos - 1 + count, static_cast<size_t>(len_ - pos + 1 - count));
    len_ = static_cast<uint8_t>(len_ - count);
  }
  // Pascal Insert: put text before pos (1-based); what passes the capacity is lost.
  void Insert(const PString& text, int pos) {
    if (pos < 1) pos = 1;
    if (pos > len_ + 1) pos = len_ + 1;
    PString tail = Copy(pos, len_);
    len_ = static_cast<uint8_t>(pos - 1);
    Append(text);
    Append(tail);
  }
  // Position (1-based) of the first occurrence of needle, 0 when absent.
  int Pos(const PString& needle) const {
    if (needle.len_ == 0 || needle.len_ > len_) return 0;
    for (int i = 0; i + needle.len_ <= len_; ++i)
      if (std::memcmp(chars_ + i, needle.chars_, needle.len_) == 0) return i + 1;
    return 0;
  }

  friend bool operator==(const PString& a, const PString& b) {
    return a.len_ == b.len_ && std::memcmp(a.chars_, b.chars_, a.len_) == 0;
  }
  friend bool operator!=(const PString& a, const PString& b) { return !(a == b); }

 private:
  void Assign(const char* p, size_t n) {
    len_ = 0;
    if (p) AppendBytes(reinterpret_cast<const uint8_t*>(p), n);
  }
  uint8_t len_ = 0;
  // Only the first len_ bytes are ever read; the rest is left as it is, so that making a text
  // costs what it holds and not a fill of its whole capacity.
  uint8_t chars_[kCapacity];
};

#pragma pack(push, 1)
// A PString of capacity N as it lies in a record: N + 1 bytes whatever its length. Reading clamps
// the stored length byte to N, so a damaged record never reads past its field.
template <int N>
struct PStringField {
  static_assert(N >= 1 && N <= 255);
  uint8_t length;
  uint8_t chars[N];

  PString Get() const { return PString(reinterpret_cast<const char*>(chars), length > N ? N : length); }
  operator PString() const { return Get(); }  // NOLINT: implicit by design
  PStringField& operator=(const PString& s) {
    int n = s.Length() > N ? N : s.Length();
    length = static_cast<uint8_t>(n);
    std::memcpy(chars, s.Data(), static_cast<size_t>(n));
    return *this;
  }
  PStringField& operator=(const char* s) { return *this = PString(s); }
};
#pragma pack(pop)
