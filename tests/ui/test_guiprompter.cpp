/*
 * Shows real message boxes through GuiPrompter and checks their look and their answers. Each test
 * installs a box hook and then calls the prompter; the hook gets the QMessageBox, records or
 * answers it, and the test compares the outcome afterwards. The hook is static state of
 * GuiPrompter and captures the test's locals by reference, so cleanup() takes it out again after
 * each test. Qt's Polish translation is installed for the whole class, because Yes and No are
 * expected to read Tak and Nie.
 */
#include "uitest.h"
#include "ui/guiprompter.h"

#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <optional>

using tabulo::ui::GuiPrompter;

namespace {

enum class Kind { Message, Error, Question };

// What a box looked like when it was about to be shown.
struct Seen
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts; // as they read, without mnemonic markers
    int labelHeight = 0;
    int lineSpacing = 0;
};

// Has to be called while the box is on screen, since the label gets its real height only from the
// layout. If no label carries Qt's internal name, labelHeight and lineSpacing stay 0, and
// carriageReturnsBreakLines() fails on that.
Seen seenIn(QMessageBox& box)
{
    Seen s;
    s.title = box.windowTitle();
    s.text = box.text();
    s.format = box.textFormat();
    s.icon = box.icon();
    s.buttons = box.standardButtons();
    for (QAbstractButton* b : box.buttons())
        s.buttonTexts << b->text().remove(QLatin1Char('&'));
    // The order of the buttons depends on the platform's style, so they are sorted: a question
    // gives Nie, Tak everywhere.
    s.buttonTexts.sort();
    if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        s.labelHeight = label->height();
        s.lineSpacing = label->fontMetrics().lineSpacing();
    }
    return s;
}

// Closes a box left open by a failed check, so that the test fails instead of waiting for a click.
struct CloseWhenDone
{
    QMessageBox& box;
    ~CloseWhenDone()
    {
        // Does nothing once the box is both hidden and answered by a button; a box that is still
        // open, or has no clicked button, is rejected.
        if (!box.isHidden() || !box.clickedButton())
            box.done(QDialog::Rejected);
    }
};

// Shows the box, records it and closes it with the given button.
GuiPrompter::BoxHook answerWith(std::optional<Seen>& seen, QMessageBox::StandardButton button)
{
    // The hook holds seen by reference, so the caller's variable must outlive it. seen stays empty
    // if the box does not get on screen, and the caller's QVERIFY(seen) catches that.
    return [&seen, button](QMessageBox& box) {
        // A failing QVERIFY in here returns from the lambda only, not from the test, so the guard
        // is made first and covers each way out.
        const CloseWhenDone guard{box};
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        seen = seenIn(box);
        QAbstractButton* b = box.button(button);
        QVERIFY(b);
        b->click();
    };
}

} // namespace

class GuiPrompterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void boxKinds_data();
    void boxKinds();
    void carriageReturnsBreakLines_data();
    void carriageReturnsBreakLines();
    void questionAnswers_data();
    void questionAnswers();
    void titleIsTheDisplayName();

private:
    // installTranslator() keeps only the pointer, so the translator has to live until
    // cleanupTestCase().
    QTranslator m_translator;
};

void GuiPrompterTest::initTestCase()
{
    QVERIFY(m_translator.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void GuiPrompterTest::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_translator);
}

void GuiPrompterTest::cleanup()
{
    // Runs after each data row too; a hook left in place would reach into locals that no longer
    // exist.
    GuiPrompter::setBoxHook({});
}

void GuiPrompterTest::boxKinds_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    // Icon and buttons travel as int, so that a combination of button flags fits the column like a
    // single value.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("buttonTexts");

    const int ok = QMessageBox::Ok;
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    // test_ui has no display name of its own, so the program's name titles the boxes.
    QTest::newRow("message") << Kind::Message << "Tabulo JPK_KR" << int(QMessageBox::NoIcon) << ok
                             << QStringList{"OK"};
    QTest::newRow("error") << Kind::Error << "Tabulo JPK_KR" << int(QMessageBox::Critical) << ok
                           << QStringList{"OK"};
    QTest::newRow("question") << Kind::Question << "Uwaga!" << int(QMessageBox::NoIcon) << yesNo
                              << QStringList{"Nie", "Tak"};
}

void GuiPrompterTest::boxKinds()
{
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(QStringList, buttonTexts);

    QWidget parent;
    GuiPrompter prompter(&parent);
    std::optional<Seen> seen;
    QWidget* shownOver = nullptr;
    GuiPrompter::setBoxHook([&](QMessageBox& box) {
        shownOver = box.parentWidget();
        // The button has to be one that the box offers, or answerWith() fails: No for a question,
        // OK for the other two.
        answerWith(seen, kind == Kind::Question ? QMessageBox::No : QMessageBox::Ok)(box);
    });
    const QString text = QStringLiteral("Czy na pewno <b>zapisać</b>?");
    switch (kind) {
    case Kind::Message: prompter.message(text); break;
    case Kind::Error: prompter.error(text); break;
    // Only a question is given its title; for the other two the expected title is the
    // application's name.
    case Kind::Question: prompter.question(title, text); break;
    }
    QCOMPARE(shownOver, &parent);
    QVERIFY(seen);
    QCOMPARE(seen->title, title);
    QCOMPARE(int(seen->icon), icon);
    QCOMPARE(int(seen->buttons), buttons);
    QCOMPARE(seen->buttonTexts, buttonTexts);
    QCOMPARE(seen->text, text);
    QCOMPARE(seen->format, Qt::PlainText); // the system's texts are never markup
}

void GuiPrompterTest::carriageReturnsBreakLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR") << "a\rb" << QStringList{"a", "b"};
    // CRLF is one break: turning the CR into a break of its own would add an empty line here. The
    // row with CRLF twice has two breaks and so one empty line between a and b.
    QTest::newRow("CRLF") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("empty line between") << "Błąd:\r\rplik.txt" << QStringList{"Błąd:", "", "plik.txt"};
    QTest::newRow("CRLF twice") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    QTest::newRow("one line") << "Zakończono." << QStringList{"Zakończono."};
}

void GuiPrompterTest::carriageReturnsBreakLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    GuiPrompter prompter;
    std::optional<Seen> seen;
    GuiPrompter::setBoxHook(answerWith(seen, QMessageBox::Ok));
    prompter.message(text);
    QVERIFY(seen);
    // A CR left in the text would remain in one of the pieces and spoil the comparison.
    QCOMPARE(seen->text.split(QLatin1Char('\n')), lines);
    // The label really takes as many lines as the text has, no more.
    QVERIFY(seen->lineSpacing > 0);
    // With three lines and a spacing of 15, say, the height must be at least 45 and below 60.
    QVERIFY2(seen->labelHeight >= lines.size() * seen->lineSpacing, qPrintable(QString::number(seen->labelHeight)));
    QVERIFY2(seen->labelHeight < (lines.size() + 1) * seen->lineSpacing, qPrintable(QString::number(seen->labelHeight)));
}

void GuiPrompterTest::questionAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");

    QTest::newRow("Tak") << "yes" << true;
    QTest::newRow("Nie") << "no" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("Enter takes the default") << "enter" << true;
    QTest::newRow("closed without a button") << "reject" << false;
    QTest::newRow("Tak while running modally") << "yes-in-exec" << true;
    QTest::newRow("Nie while running modally") << "no-in-exec" << false;
}

void GuiPrompterTest::questionAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);

    GuiPrompter prompter;
    bool reached = false;
    GuiPrompter::setBoxHook([&](QMessageBox& box) {
        reached = true;
        // This branch has to return before the guard exists, as the guard's destructor would
        // reject the box that still waits for its answer.
        if (how.endsWith(QLatin1String("-in-exec"))) {
            // Answered from the box's own event loop: exec() must run and return the answer.
            const auto button = how.startsWith(QLatin1String("yes")) ? QMessageBox::Yes : QMessageBox::No;
            // The zero timer fires once an event loop runs, which is after the hook has returned,
            // so button is captured by value. With the box as context, the call is dropped if the
            // box is destroyed first.
            QTimer::singleShot(0, &box, [&box, button] { box.button(button)->click(); });
            return;
        }
        const CloseWhenDone guard{box};
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (how == QLatin1String("yes"))
            box.button(QMessageBox::Yes)->click();
        else if (how == QLatin1String("no"))
            box.button(QMessageBox::No)->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&box, Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&box, Qt::Key_Return);
        else
            box.reject();
        QVERIFY2(box.isHidden(), "the box stays open");
    });
    QCOMPARE(prompter.question(QStringLiteral("Pytanie"), QStringLiteral("Kontynuować?")), answer);
    QVERIFY(reached);
}

void GuiPrompterTest::titleIsTheDisplayName()
{
    GuiPrompter prompter;
    std::optional<Seen> seen;
    GuiPrompter::setBoxHook(answerWith(seen, QMessageBox::Ok));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Biuro Rachunkowe"));
    prompter.error(QStringLiteral("Błąd"));
    // The name is application-wide, so it is put back before the first check; a failing check
    // leaves the function at once.
    QGuiApplication::setApplicationDisplayName(QString());
    QVERIFY(seen);
    QCOMPARE(seen->title, QStringLiteral("Biuro Rachunkowe"));
}

TABULO_UI_TEST(GuiPrompterTest)
#include "test_guiprompter.moc"
