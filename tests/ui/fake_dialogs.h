// Answers the window's boxes and file choices the way a test says, and remembers what was asked.
#pragma once

#include "ui/common/dialogs.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

struct FakeDialogs : tvr::Dialogs {
    std::vector<tvr::Message> shown;
    std::deque<tvr::MessageAnswer> answers; // for yes/no boxes; "no" when empty
    std::vector<tvr::FileChoice> choices;
    std::filesystem::path chosen; // empty: the user cancels
    std::vector<QString> opened;
    bool viewer_starts = true;
    std::optional<tvr::ExportRange> export_range; // none: the user cancels
    std::vector<tvr::ExportRangeOffer> range_offers;

    tvr::MessageAnswer message_box(QWidget*, const tvr::Message& box) override
    {
        shown.push_back(box);
        if (box.buttons == tvr::MessageButtons::ok) {
            // A box with an action button answers `action` when the test queued it.
            if (!box.action.empty() && !answers.empty() && answers.front() == tvr::MessageAnswer::action) {
                answers.pop_front();
                return tvr::MessageAnswer::action;
            }
            return tvr::MessageAnswer::ok;
        }
        if (answers.empty())
            return tvr::MessageAnswer::no;
        const tvr::MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice use) override
    {
        choices.push_back(use);
        return chosen;
    }
    std::optional<tvr::ExportRange> choose_export_range(QWidget*, const tvr::ExportRangeOffer& offer) override
    {
        range_offers.push_back(offer);
        return export_range;
    }
    bool open_document(const QString& path) override
    {
        opened.push_back(path);
        return viewer_starts;
    }
};
