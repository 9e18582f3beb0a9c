#pragma once

#include "response/ListRow.h"

#include "building/Header.h"
#include "pipeline/ScriptState.h"
#include "transport/SSEParser.h"
#include "transport/WSEvent.h"

#include <QLocale>

#include <string>
#include <vector>

namespace vellumbry::app {

// The rows of the response viewer's lists, each a pure function of what it shows.

// A header: the name in a column 190 wide, the value dimmed beside it.
ListRow headerRow(const Header& header);
// "Copy All Headers": "name: value" per header, one per line, no line feed after the last.
QString allHeadersText(const std::vector<Header>& headers);

// A test result: a pass or fail mark, the name, and the message under it when there is one.
ListRow testRow(const TestResult& result);

// The script errors first, in the error colour, then the console lines coloured by level: "error"
// and "warn" exactly, every other level in the text colour.
std::vector<ListRow> consoleRows(const std::vector<LogLine>& logs, const std::vector<std::string>& errors);

// A Server-Sent Event: its type, "id " and the stream's last event id when it gave one, the time
// it arrived, and its data.
ListRow eventRow(const SSEEvent& event, const QLocale& locale = QLocale());

// An entry of a WebSocket log: the kind's symbol, the text and the time.
ListRow socketEventRow(const WSEvent& event, const QLocale& locale = QLocale());
// "Connected", "Sent", "Received", "Closed", "Error"
QString socketEventWord(WSEvent::Kind kind);

} // namespace vellumbry::app
