#pragma once
// Dialogs for tests: records every box and answers questions from a queue.

#include <deque>
#include <vector>

#include "widgets/dialogs.h"

namespace plotwell::test {

struct ShownBox {
    QString kind; // "information", "warning", "error", "question" or "save question"
    QString title;
    QString text;
};

class ScriptedDialogs final : public Dialogs {
public:
    std::vector<ShownBox> shown;
    std::deque<bool> answers; // for questions; empty -> answer `default_answer`
    bool default_answer = false;
    std::deque<SaveChoice> save_answers; // empty -> Cancel
    std::vector<RunSummary> results;     // every run's result box, as asked for

    void information(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"information", title, text});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"warning", title, text});
    }
    SaveChoice save_question(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"save question", title, text});
        if (save_answers.empty())
            return SaveChoice::Cancel;
        const SaveChoice a = save_answers.front();
        save_answers.pop_front();
        return a;
    }
    // Recorded, then shown as the seam shows it without an override.
    void run_result(QWidget* parent, const RunSummary& summary) override {
        results.push_back(summary);
        Dialogs::run_result(parent, summary);
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"question", title, text});
        if (answers.empty())
            return default_answer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace plotwell::test
