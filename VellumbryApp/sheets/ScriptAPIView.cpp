#include "ScriptAPIView.h"

#include "SheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace vellumbry::app {

QString ScriptAPIView::card()
{
    static const QStringList lines {
        QStringLiteral("req.getUrl() \u00B7 req.setUrl(url)"),
        QStringLiteral("req.getMethod() \u00B7 req.setMethod(m)"),
        QStringLiteral("req.getHeader(name) \u00B7 req.setHeader(name, value)"),
        QStringLiteral("req.deleteHeader(name) \u00B7 req.getHeaders()"),
        QStringLiteral("req.getBody() \u00B7 req.setBody(body)"),
        QString(),
        QStringLiteral("res.status \u00B7 res.statusText \u00B7 res.headers"),
        QStringLiteral("res.body (parsed when JSON) \u00B7 res.responseTime"),
        QStringLiteral("res.getStatus() \u00B7 res.getHeader(name) \u00B7 res.getBody()"),
        QString(),
        QStringLiteral("env.get(name) \u00B7 env.set(name, value)"),
        QStringLiteral("env.has(name) \u00B7 env.unset(name)"),
        QStringLiteral("vars.get(name) \u00B7 vars.set(name, value)"),
        QStringLiteral("  (values set here last until you quit;"),
        QStringLiteral("   they're never written to your files)"),
        QString(),
        QStringLiteral("test(\"name\", function () {"),
        QStringLiteral("  expect(res.status).to.equal(200);"),
        QStringLiteral("  expect(res.body).to.have.property(\"id\");"),
        QStringLiteral("  expect(res.body.items).to.be.an(\"array\");"),
        QStringLiteral("  expect(res.body.name).to.include(\"Lamp\");"),
        QStringLiteral("  expect(res.responseTime).to.be.below(500);"),
        QStringLiteral("});"),
        QString(),
        QStringLiteral("Also: .eql() .a() .lengthOf() .above() .match()"),
        QStringLiteral(".oneOf() .keys() .ok .true .null .empty .not"),
        QString(),
        QStringLiteral("console.log(\u2026) shows in the Console tab."),
        QString(),
        QStringLiteral("Sharing the collection with Bruno users? Use"),
        QStringLiteral("Bruno's names, which work here too:"),
        QStringLiteral("bru.getVar/setVar \u00B7 bru.getEnvVar/setEnvVar"),
        QStringLiteral("(env and vars are Vellumbry's short names)."),
        QStringLiteral("Postman's pm.test/pm.expect/pm.environment/"),
        QStringLiteral("pm.response.json() work as well."),
        QStringLiteral("No require(), network or file access."),
    };
    return lines.join(u'\n');
}

ScriptAPIView::ScriptAPIView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scriptAPI"));
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLabel* title = styledLabel(QStringLiteral("Script API"), TextStyle::title2, this);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAccessibleDescription(QStringLiteral("heading"));
    title->setContentsMargins(20, 20, 20, 0);
    layout->addWidget(title);

    QLabel* note = secondaryLabel(QStringLiteral("Scripts and tests are JavaScript you write, and they run on this "
                                                 "computer. You edit them on a request\u2019s Script and Tests tabs."),
        TextStyle::body, this);
    note->setObjectName(QStringLiteral("note"));
    note->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(note);

    card_ = new QPlainTextEdit(this);
    card_->setObjectName(QStringLiteral("card"));
    card_->setPlainText(card());
    card_->setReadOnly(true);
    card_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    card_->setFont(monospacedFont());
    card_->setFrameShape(QFrame::NoFrame);
    card_->setLineWrapMode(QPlainTextEdit::NoWrap);
    card_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    card_->document()->setDocumentMargin(20);
    card_->viewport()->setAutoFillBackground(false);
    card_->setAccessibleName(QStringLiteral("Script API reference"));
    layout->addWidget(card_, 1);
    layout->addWidget(divider(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    bar->addWidget(done);
    layout->addLayout(bar);
}

} // namespace vellumbry::app
