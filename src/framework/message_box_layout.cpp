#include "framework/message_box_layout.h"

#include <algorithm>

namespace framework {

uint32_t MessageIconKind(uint32_t style) {
  uint32_t kind = style & kMessageIconMask;
  switch (kind) {
    case kMessageError:
    case kMessageWarning:
    case kMessageInformation:
    case kMessageQuestion:
      return kind;
    default:
      return 0;
  }
}

MessageButtonSet MessageButtons(uint32_t style) {
  MessageButtonSet set;
  switch (style & kMessageButtonsMask) {
    case kMessageOkCancel:
      set.count = 2;
      set.ids[0] = kMessageButtonOk;
      set.ids[1] = kMessageButtonCancel;
      break;
    case kMessageYesNo:
      set.count = 2;
      set.ids[0] = kMessageButtonYes;
      set.ids[1] = kMessageButtonNo;
      break;
    case kMessageYesNoCancel:
      set.count = 3;
      set.ids[0] = kMessageButtonYes;
      set.ids[1] = kMessageButtonNo;
      set.ids[2] = kMessageButtonCancel;
      break;
    default:
      break;
  }
  set.default_id = set.ids[0];
  // A default naming a hidden button would let Enter answer with it.
  const struct {
    uint32_t bit;
    int id;
  } defaults[] = {{kMessageDefaultOk, kMessageButtonOk},
                  {kMessageDefaultCancel, kMessageButtonCancel},
                  {kMessageDefaultYes, kMessageButtonYes},
                  {kMessageDefaultNo, kMessageButtonNo}};
  for (const auto& d : defaults) {
    if (!(style & d.bit)) continue;
    if (std::find(set.ids, set.ids + set.count, d.id) != set.ids + set.count) {
      set.default_id = d.id;
      break;
    }
  }
  return set;
}

int SplitMessageLines(std::string_view text, std::string_view* lines) {
  int count = 0;
  size_t start = 0;
  while (count < kMessageMaxLines - 1) {
    size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) break;
    lines[count++] = text.substr(start, feed - start);
    start = feed + 1;
  }
  lines[count++] = text.substr(start);
  return count;
}

MessageBoxLayout LayOutMessageBox(const MessageTemplateMetrics& m, std::string_view text,
                                  uint32_t style, const MeasureLine& measure) {
  MessageBoxLayout layout;
  std::string_view lines[kMessageMaxLines];
  int n = SplitMessageLines(text, lines);
  layout.line_count = n;

  bool bold = (style & kMessageBoldFirstLine) != 0;
  int widths[kMessageMaxLines];
  int heights[kMessageMaxLines];
  int widest = 0;
  int rest_height = 0;
  for (int i = 0; i < n; ++i) {
    // An empty line still takes the height of a line.
    TextExtent extent =
        measure(lines[i].empty() ? std::string_view(" ") : lines[i], bold && i == 0);
    widths[i] = extent.width + 8;
    heights[i] = extent.height + 1;
    if (i == 0) heights[i] += 2;
    widest = std::max(widest, widths[i]);
    if (i > 0) rest_height += heights[i];
  }
  const int x0 = m.text_x;
  const int y0 = m.text_y;
  const int icon = m.icon_height;
  const int h1 = heights[0];

  layout.first_text = std::string(lines[0]);
  if (n == 1) {
    layout.first = {x0, y0 + (icon - h1) / 2, widths[0], h1};
  } else if (n == 2) {
    // The two lines as one block, centred on the icon.
    int offset = (icon - heights[1] - h1) / 2;
    layout.first = {x0, y0 + offset, widths[0], h1};
    layout.has_rest = true;
    layout.rest = {x0, y0 + h1 + offset, widths[1], heights[1]};
    layout.rest_text = std::string(lines[1]);
  } else {
    layout.first = {x0, y0, widths[0], h1};
    layout.has_rest = true;
    layout.rest = {x0, y0 + h1, widest, rest_height};
    // The rest with its own line feeds, from the start of the second line on.
    layout.rest_text = std::string(text.substr(static_cast<size_t>(lines[1].data() - text.data())));
  }

  const int bw = m.button_width;
  const int bh = m.button_height;
  layout.button_top = std::max(m.button_top, y0 + h1 + h1 / 2 + rest_height);
  const int g = bh / 3;
  MessageButtonSet set = MessageButtons(style);
  layout.default_id = set.default_id;

  layout.dialog_width = std::max(x0 + 2 * h1 + widest, bh + set.count * (bw + g));
  layout.dialog_height = m.dialog_height + (layout.button_top - m.button_top);
  layout.client_width = layout.dialog_width - m.frame_width;
  const int c = layout.client_width;

  layout.buttons[0].id = kMessageButtonOk;
  layout.buttons[1].id = kMessageButtonCancel;
  layout.buttons[2].id = kMessageButtonYes;
  layout.buttons[3].id = kMessageButtonNo;
  auto place = [&layout](int id, int x) {
    for (MessageButtonPlace& button : layout.buttons) {
      if (button.id != id) continue;
      button.visible = true;
      button.x = x;
    }
  };
  switch (style & kMessageButtonsMask) {
    case kMessageOkCancel: {
      int x = (c - 2 * bw - g) / 2;
      place(kMessageButtonOk, x);
      place(kMessageButtonCancel, x + bw + g);
      break;
    }
    case kMessageYesNo: {
      int x = (c - 2 * bw - bh / 4) / 2;
      place(kMessageButtonYes, x);
      place(kMessageButtonNo, x + bw + g);
      break;
    }
    case kMessageYesNoCancel: {
      int x = (c - 3 * bw - (2 * bh) / 3) / 2;
      place(kMessageButtonYes, x);
      place(kMessageButtonNo, x + bw + g);
      place(kMessageButtonCancel, x + 2 * (bw + g));
      break;
    }
    default:
      place(kMessageButtonOk, (c - bw) / 2);
      break;
  }
  return layout;
}

}  // namespace framework
