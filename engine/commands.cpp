// Window commands whose whole work is the engine's: the recording file, export and clear.
#include "engine/engine.h"

namespace tvr {

namespace {

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

bool Engine::confirm_discard()
{
    if (!dirty)
        return true;
    Message box;
    box.caption = "Nelvar Tracelet";
    box.text = "Discard the capture without exporting all captured data?";
    box.icon = MessageIcon::question;
    box.buttons = MessageButtons::yes_no;
    box.default_no = true; // Return must not throw away the only copy
    return window.message_box(box) == MessageAnswer::yes;
}

void Engine::choose_recording_file()
{
    std::filesystem::path path = window.choose_file(FileChoice::recording);
    if (path.empty())
        return;
    recording_path = std::move(path);
    window.set_record_to_disk(true);
    set_status("Recording: " + utf8(recording_path) + " (numbered parts)");
}

void Engine::export_command()
{
    if (active)
        return;
    join_worker();
    collect();
    const std::filesystem::path path =
        window.choose_file(window.lin_baud() != 0 ? FileChoice::export_lin : FileChoice::export_can);
    if (!path.empty())
        export_to(path);
}

void Engine::clear_command()
{
    if (active)
        return;
    join_worker();
    collect();
    if (!confirm_discard())
        return;
    reset();
    set_status("Capture cleared.");
}

} // namespace tvr
