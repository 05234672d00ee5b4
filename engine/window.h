// The engine's boundary with its user. The engine never touches a control itself: it reads the
// user's choices, asks through prompts and tells the views. Every call comes from the window thread.
// The desktop window implements every part; the command-line recorder and the benchmarks implement
// only the parts they have, and the engine leaves the others untold.
#pragma once

#include "engine/choices.h"
#include "engine/prompts.h"
#include "engine/views.h"

namespace tvr {

// The parts of one front end. `choices` and `prompts` are required; a missing part is not told, and
// a missing file chooser answers as if the user cancelled.
struct WindowParts {
    Choices& choices;
    Prompts& prompts;
    StatusView* status = nullptr;
    ListView* list = nullptr;
    DeviceView* devices = nullptr;
    FirmwareTimer* firmware_timer = nullptr;
    FileChooser* files = nullptr;
    FilterBoxes* filter_boxes = nullptr;
};

// A front end with every part: the desktop window and the engine tests' window.
class Window : public Choices,
               public FilterBoxes,
               public Prompts,
               public FileChooser,
               public StatusView,
               public ListView,
               public DeviceView,
               public FirmwareTimer {
public:
    virtual ~Window() = default;

    WindowParts parts() { return {*this, *this, this, this, this, this, this, this}; }
};

} // namespace tvr
