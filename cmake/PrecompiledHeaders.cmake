# Precompiled headers. Most of the time a unit takes to compile went to parsing the same standard,
# Qt and GoogleTest headers as every other unit; here a target parses them once for all its units,
# and the targets of one kind share that parse (REUSE_FROM: it needs the same compile flags, the
# same position-independence and no macro defined otherwise).
#
# Only headers from outside the tree. A header in the list is parsed as a system header (its
# warnings are not shown) and the parse is made again, with every unit that shares it, whenever it
# changes: the project's own headers change all the time, and their warnings must show.
#
# A unit sees every header of its kind's list, included or not. gcc uses the lists as clang does,
# so a unit that forgets an include builds, or fails, alike with both.

# Not <filesystem>: it brings std::quoted, which a unit's own quoted(std::string_view) then loses
# to for a std::string argument.
set(vellumbry_pch_std
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <functional> <map> <memory>
    <mutex> <optional> <set> <stdexcept> <string> <string_view> <thread> <utility> <variant> <vector>)

set(vellumbry_pch_qt_core
    <QByteArray> <QCoreApplication> <QDateTime> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QLocale> <QMetaObject> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>)

set(vellumbry_pch_qt_widgets
    <QAccessible> <QAccessibleWidget> <QApplication> <QCheckBox> <QClipboard> <QComboBox> <QEvent>
    <QFontDatabase> <QFrame> <QGridLayout> <QGuiApplication> <QHBoxLayout> <QImage> <QKeyEvent>
    <QLabel> <QLineEdit> <QMenu> <QMessageBox> <QPainter> <QPixmap> <QPlainTextEdit> <QPushButton>
    <QScrollArea> <QScrollBar> <QStackedWidget> <QToolButton> <QVBoxLayout> <QWidget>)

set(vellumbry_pch_tests <gtest/gtest.h>)
