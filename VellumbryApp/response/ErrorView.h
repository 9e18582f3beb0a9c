#pragma once

#include "response/ViewParts.h"
#include "widgets/ReadableArea.h"

#include <QScrollArea>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace vellumbry::app {

class Workspace;
class WrappingText;

// The note over a response, or under an error, naming the {{variables}} that had no value and
// where a value can be set.
class UnresolvedNote : public SymbolLabel {
    Q_OBJECT
public:
    explicit UnresolvedNote(const std::vector<std::string>& names, QWidget* parent = nullptr);
};

// In place of a response when a send produced none: why, as the send pipeline said it, the
// unresolved names, the scripts' errors, and choosing a body file again when one was unreadable.
// For a screen reader a group named by its title whose description is the rest of what it says.
class ErrorView : public ReadableArea {
    Q_OBJECT
public:
    struct Details {
        std::vector<std::string> unresolved;
        std::vector<std::string> scriptErrors;
        const Workspace* workspace = nullptr;
        // Present only when a file the request sends was unreadable.
        std::function<void()> chooseFile;
    };

    ErrorView(const std::string& message, Details details, QWidget* parent = nullptr);
    // The message alone: a stored error, a socket's error.
    explicit ErrorView(const std::string& message, QWidget* parent = nullptr);

    QString message() const;
    QPushButton* chooseFileButton() const { return chooseFile_; }
    UnresolvedNote* unresolvedNote() const { return unresolved_; }
    std::vector<QLabel*> scriptErrorLabels() const { return scriptErrors_; }

private:
    WrappingText* message_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    UnresolvedNote* unresolved_ = nullptr;
    std::vector<QLabel*> scriptErrors_;
};

} // namespace vellumbry::app
