// A front end for benchmarks: it answers every choice with a fixed value and has nothing to draw, so
// the engine is given only the choices and the prompts.
#pragma once

#include "engine/window.h"

namespace tvr::bench {

class NullWindow final : public Choices, public Prompts {
public:
    bool scroll = false;
    int device = -1;

    WindowParts parts() { return {*this, *this}; }

    unsigned lin_baud() const override { return 0; }
    bool record_to_disk() const override { return false; }
    int split_choice() const override { return split_32mb; }
    bool scroll_log() const override { return scroll; }
    bool follow_latest() const override { return true; }
    int selected_device() const override { return device; }
    void select_device(int index) override { device = index; }
    MessageAnswer message_box(const Message&) override { return MessageAnswer::yes; }
};

} // namespace tvr::bench
