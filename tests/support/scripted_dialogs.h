#pragma once
// Dialogs for tests: records every box and answers questions from a queue.

#include <deque>
#include <vector>

#include "widgets/dialogs.h"

namespace plotwell::test {

struct ShownBox {
    QString kind; // "information", "error" or "question"
    QString title;
    QString text;
};

class ScriptedDialogs final : public Dialogs {
public:
    std::vector<ShownBox> shown;
    std::deque<bool> answers; // for questions; empty -> answer `default_answer`
    bool default_answer = false;

    void information(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"information", title, text});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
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
