/*
 * Turns the registered factories into widgets for the window's places. Each make function looks up
 * its factory at the time of the call and passes the caller's arguments on, or returns a disabled
 * label naming the place when none is set. Sheets differ: the caller gets the factory itself, or
 * null, and must handle the null.
 */
#include "ViewRegistry.h"

#include <QLabel>

namespace vellumbry::app {

const ViewRegistry::SheetView* ViewRegistry::sheet(const Sheet& sheet) const
{
    // The key is the position of the sheet's case in its variant, the number `addSheet<Case>`
    // works out: the third alternative is stored and found under 2.
    const auto found = sheets_.find(sheet.value.index());
    return found == sheets_.end() ? nullptr : &found->second;
}

QWidget* ViewRegistry::makeRequestScreen(
    const ViewContext& context, Workspace& workspace, const std::string& requestID, QWidget* parent) const
{
    return makeRequestPiece(requestScreen, QStringLiteral("Request"), context, workspace, requestID, parent);
}

QWidget* ViewRegistry::makeResponseSide(const ViewContext& context, RequestKind kind, Workspace& workspace,
    const std::string& requestID, QWidget* parent) const
{
    // `find` leaves the map as it is; `operator[]` would insert an empty factory and cannot be
    // called on a const registry.
    const auto found = responseSides.find(kind);
    if (found == responseSides.end())
        return placeholder(QStringLiteral("Response"), parent);
    return found->second(context, workspace, requestID, parent);
}

QWidget* ViewRegistry::makeRequestPiece(const RequestView& piece, const QString& what, const ViewContext& context,
    Workspace& workspace, const std::string& requestID, QWidget* parent) const
{
    // An empty `std::function` throws `std::bad_function_call` when called, so it is tested first.
    if (!piece)
        return placeholder(what, parent);
    return piece(context, workspace, requestID, parent);
}

QWidget* ViewRegistry::makeLargeText(
    const ViewContext& context, std::function<std::string()> text, const QString& label, QWidget* parent) const
{
    if (!largeText)
        return placeholder(label, parent);
    // `text` is handed on without being run here.
    return largeText(context, std::move(text), label, parent);
}

QWidget* ViewRegistry::makeHistoryDetail(const ViewContext& context, const HistoryEntry& entry, QWidget* parent) const
{
    if (!historyDetail)
        return placeholder(QStringLiteral("History entry"), parent);
    return historyDetail(context, entry, parent);
}

QWidget* ViewRegistry::makeFolderSummary(
    const ViewContext& context, Workspace& workspace, const std::string& folderID, QWidget* parent) const
{
    if (!folderSummary)
        return placeholder(QStringLiteral("Folder"), parent);
    return folderSummary(context, workspace, folderID, parent);
}

QWidget* ViewRegistry::makeCollectionSummary(const ViewContext& context, Workspace& workspace, QWidget* parent) const
{
    if (!collectionSummary)
        return placeholder(QStringLiteral("Collection"), parent);
    return collectionSummary(context, workspace, parent);
}

QWidget* ViewRegistry::makeApp(const AppView& view, const QString& what, const ViewContext& context, QWidget* parent) const
{
    if (!view)
        return placeholder(what, parent);
    return view(context, parent);
}

QWidget* ViewRegistry::placeholder(const QString& what, QWidget* parent)
{
    auto* label = new QLabel(what, parent);
    // Without this QLabel guesses the format, and a label that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

}  // namespace vellumbry::app
