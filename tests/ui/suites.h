#pragma once

#include <QObject>
#include <memory>

std::unique_ptr<QObject> make_cell_text_test();
std::unique_ptr<QObject> make_window_test();
std::unique_ptr<QObject> make_list_scale_test();
std::unique_ptr<QObject> make_open_trace_test();
std::unique_ptr<QObject> make_safeguard_test();
std::unique_ptr<QObject> make_long_session_test();
std::unique_ptr<QObject> make_signals_test();
