#include "framework/dialog_rules.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace framework {
namespace {

constexpr size_t kFieldCharacters = 31;

int g_last_input_error = kInputOk;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the leading number of text as the C library's conversions see it
// (blanks, sign, digits), 0 when there is none.
struct IntegerScan {
  size_t end = 0;
  int64_t value = 0;
};

IntegerScan ScanInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = i;
  // Saturates far beyond any int, so clamping later gives the right bound.
  constexpr int64_t kLimit = int64_t{1} << 40;
  int64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return {};
  return {i, negative ? -value : value};
}

struct FloatScan {
  size_t end = 0;
  double value = 0;
};

// The leading decimal number of text written with '.', as strtod takes it apart
// from its locale and its words for infinity.
FloatScan ScanFloat(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t exponent = i + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && IsDigit(text[exponent])) {
      i = exponent;
      while (i < text.size() && IsDigit(text[i])) ++i;
    }
  }
  double value = 0;
  auto [last, error] = std::from_chars(text.data() + start, text.data() + i, value);
  if (error == std::errc::result_out_of_range) {
    // Beyond a double: a negative exponent means nearly 0, else the largest value.
    std::string_view number(text.data() + start, i - start);
    size_t e = number.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::max();
  } else if (error != std::errc() || last != text.data() + i) {
    return {};
  }
  return {i, negative ? -value : value};
}

}  // namespace

int LastInputError() {
  return g_last_input_error;
}

int ParseDialogInt(std::string_view text, int minimum, int maximum, bool strict) {
  text = text.substr(0, kFieldCharacters);
  if (text.empty()) {
    g_last_input_error = kInputEmpty;
    return minimum;
  }
  IntegerScan scan = ScanInteger(text);
  if (strict && scan.end != text.size()) {
    g_last_input_error = kInputTrailing;
    return minimum;
  }
  int64_t value = scan.value;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  g_last_input_error = kInputOk;
  return static_cast<int>(value);
}

bool DialogIntFits(std::string_view text, int minimum, int maximum, bool strict) {
  text = text.substr(0, kFieldCharacters);
  const IntegerScan scan = ScanInteger(text);
  if (scan.end == 0 || (strict && scan.end != text.size())) return false;
  return scan.value >= minimum && scan.value <= maximum;
}

double ParseDialogFloat(std::string_view text, double minimum, double maximum, bool strict,
                        std::string_view decimal_separator) {
  std::string field(text.substr(0, kFieldCharacters));
  if (field.empty()) {
    g_last_input_error = kInputEmpty;
    return minimum;
  }
  // The user's own separator may be longer than one character.
  if (!decimal_separator.empty() && decimal_separator != "." && decimal_separator != ",") {
    for (size_t at = field.find(decimal_separator); at != std::string::npos;
         at = field.find(decimal_separator, at + 1))
      field.replace(at, decimal_separator.size(), ".");
  }
  ReplaceChars(field, ",", '.');
  FloatScan scan = ScanFloat(field);
  if (strict && scan.end != field.size()) {
    g_last_input_error = kInputTrailing;
    return minimum;
  }
  double value = scan.value;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  g_last_input_error = kInputOk;
  return value;
}

std::string FormatDialogFloat(double value, std::string_view decimal_separator) {
  char buffer[352];  // "%.3f" of the largest double
  std::snprintf(buffer, sizeof(buffer), "%.3f", value);
  std::string separator(decimal_separator.empty() ? "." : decimal_separator);
  // The C library writes the point of its own locale, which may be either.
  std::string text;
  for (const char* p = buffer; *p; ++p) {
    if (*p == '.' || *p == ',')
      text += separator;
    else
      text += *p;
  }
  if (text.find(separator) == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (text.size() >= separator.size() &&
      text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
    text.erase(text.size() - separator.size());
  if (text == "-0") text = "0";  // a small negative value rounded away
  return text;
}

ScreenRect ChooseMonitor(const ScreenRect* monitors, int count, int x, int y) {
  if (monitors == nullptr || count <= 0) return {};
  if (count == 1) return monitors[0];
  for (int i = 0; i < count; ++i) {
    const ScreenRect& m = monitors[i];
    if (x >= m.left && x < m.right && y >= m.top && y < m.bottom) return m;
  }
  // Outside every monitor: the one with the nearest corner, whatever the distance.
  int best = 0;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < count; ++i) {
    const ScreenRect& m = monitors[i];
    const int corners[4][2] = {
        {m.left, m.top}, {m.right, m.top}, {m.left, m.bottom}, {m.right, m.bottom}};
    for (const auto& corner : corners) {
      int64_t dx = int64_t{corner[0]} - x;
      int64_t dy = int64_t{corner[1]} - y;
      int64_t distance = dx * dx + dy * dy;
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
  }
  return monitors[best];
}

namespace {

int CentreOnAxis(int parent_start, int parent_size, int size, int monitor_start, int monitor_end) {
  int position = parent_start + (parent_size - size) / 2;
  int low = monitor_start;
  int high = monitor_end - size;
  if (high < low) std::swap(low, high);
  if (position < low) position = low;
  if (position > high) position = high;
  return position;
}

}  // namespace

ScreenPoint CentredPosition(const ScreenRect& parent, const ScreenRect& monitor, int width,
                            int height) {
  return {CentreOnAxis(parent.left, parent.Width(), width, monitor.left, monitor.right),
          CentreOnAxis(parent.top, parent.Height(), height, monitor.top, monitor.bottom)};
}

bool SitsOnGroupEdge(const ScreenRect& check_box, const ScreenRect& group, uint32_t group_style) {
  if ((group_style & 0x7) == 0) return false;
  int distance = check_box.top - group.top;
  if (distance < 0) distance = -distance;
  if (2 * distance > check_box.Height()) return false;
  return check_box.left >= group.left && check_box.left < group.right;
}

int CaptionBlankCount(int square_side, int blank_width) {
  if (blank_width <= 0) return 1;
  return static_cast<int>(static_cast<double>(square_side) / blank_width - 0.0001) + 1;
}

std::string RebuildBlankCaption(std::string_view caption, int blank_count) {
  if (caption.empty() || caption.front() != ' ') return std::string(caption);
  size_t first = caption.find_first_not_of(' ');
  std::string_view rest = first == std::string_view::npos ? "" : caption.substr(first);
  return std::string(blank_count > 0 ? blank_count : 0, ' ') + std::string(rest);
}

std::string RoomyGroupCaption(std::string_view caption) {
  if (caption.empty() || caption.back() == ' ') return std::string(caption);
  return std::string(caption) + ' ';
}

std::string FilterExtension(const char* filter_list, int index) {
  if (filter_list == nullptr || index < 0) return {};
  const char* p = filter_list;
  for (int i = 0; i < index; ++i) {
    if (*p == '\0') return {};  // fewer filters than the index
    p += std::strlen(p) + 1;    // description
    if (*p == '\0') return {};
    p += std::strlen(p) + 1;  // pattern
  }
  if (*p == '\0') return {};
  p += std::strlen(p) + 1;
  std::string_view pattern(p);
  pattern = pattern.substr(0, pattern.find(';'));
  size_t dot = pattern.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view extension = pattern.substr(dot + 1);
  if (extension.find_first_of("*?") != std::string_view::npos) return {};
  return std::string(extension);
}

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  ReplaceChars(safe, "\\/:*?\"<>|", '_');
  return safe;
}

std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

void ReplaceChars(std::string& text, std::string_view set, char replacement) {
  for (char& c : text)
    if (set.find(c) != std::string_view::npos) c = replacement;
}

void TrimChars(std::string& text, std::string_view set) {
  size_t first = 0;
  while (first < text.size() && set.find(text[first]) != std::string_view::npos) ++first;
  size_t last = text.size();
  while (last > first && set.find(text[last - 1]) != std::string_view::npos) --last;
  text = text.substr(first, last - first);
}

void AppendBackslash(std::string& path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
}

ScreenRect AnchoredRect(const ScreenRect& laid_out, uint32_t anchors, int grown_x, int grown_y) {
  const int dx = grown_x > 0 ? grown_x : 0;
  const int dy = grown_y > 0 ? grown_y : 0;
  ScreenRect rect = laid_out;
  if (anchors & kMoveRight) {
    rect.left += dx;
    rect.right += dx;
  } else if (anchors & kMoveHalfRight) {
    rect.left += dx / 2;
    rect.right += dx / 2;
  } else if (anchors & kFollowRight) {
    rect.right += dx;
  }
  if (anchors & kMoveDown) {
    rect.top += dy;
    rect.bottom += dy;
  } else if (anchors & kFollowBottom) {
    rect.bottom += dy;
  }
  return rect;
}

namespace {

bool Holds(const ScreenRect& outer, const ScreenRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Edges laid out from the same dialog units may still come a pixel apart.
bool Near(int a, int b) {
  return a - b <= 1 && b - a <= 1;
}

}  // namespace

std::vector<uint32_t> AnchorsAroundGrowing(const std::vector<ScreenRect>& boxes, size_t growing) {
  std::vector<uint32_t> anchors(boxes.size(), 0);
  if (growing >= boxes.size()) return anchors;
  const ScreenRect& grower = boxes[growing];
  std::vector<const ScreenRect*> spans{&grower};
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (i == growing || !Holds(boxes[i], grower)) continue;
    anchors[i] = kFollowRight | kFollowBottom;
    spans.push_back(&boxes[i]);
  }
  anchors[growing] = kFollowRight | kFollowBottom;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (anchors[i] != 0) continue;
    const ScreenRect& box = boxes[i];
    bool spanning = false;
    for (const ScreenRect* span : spans)
      if (Near(box.left, span->left) && Near(box.right, span->right)) spanning = true;
    if (box.top >= grower.bottom) anchors[i] |= kMoveDown;
    if (spanning) anchors[i] |= kFollowRight;
  }
  return anchors;
}

}  // namespace framework
