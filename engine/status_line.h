// The status line's text (UTF-8), shared by the engine's parts.
#pragma once

#include "engine/views.h"

#include <string>
#include <string_view>
#include <utility>

namespace tvr {

inline constexpr std::string_view initial_status = "Ready. Scan USB and select a device to capture CAN data.";

class StatusLine {
public:
    explicit StatusLine(StatusView& view) : view_(view) {}

    const std::string& text() const { return text_; }
    // Takes the text; it is drawn with the next repaint.
    void assign(std::string text) { text_ = std::move(text); }
    // Takes the text and redraws it now.
    void show(std::string text)
    {
        text_ = std::move(text);
        view_.repaint();
    }

private:
    StatusView& view_;
    std::string text_{initial_status};
};

} // namespace tvr
