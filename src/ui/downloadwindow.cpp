/*
 * Shows the state of one download and passes the user's start and cancel clicks back to it. The
 * host's observer is called with the download, changed() creates the window when there is none,
 * and bind() rewrites the controls from the download's fields. The buttons do not touch the
 * controls themselves: they call the download, and the window follows when bind() runs next.
 * m_download is the link back, and it is null when the download can neither start nor be
 * cancelled.
 */
#include "downloadwindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace tabulo::ui {

QString progressText(const schema::PobieranieHttp& download)
{
    switch (download.stage) {
    case schema::DownloadStage::Finished:
        return QStringLiteral("Pobrano");
    case schema::DownloadStage::Interrupted:
        return QStringLiteral("Przerwano");
    case schema::DownloadStage::Running:
        // Until the first data arrives a running download shows "...", the same as one that has
        // not started.
        if (download.dataArrived)
            return QStringLiteral("Pobieranie=%1/%2").arg(download.received).arg(download.UploadSize);
        break;
    case schema::DownloadStage::New:
    case schema::DownloadStage::Prepared:
        break;
    }
    return QStringLiteral("...");
}

namespace {

QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

DownloadWindow::DownloadWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_GetFileFromHttp"));
    setWindowTitle(QStringLiteral("Pobieranie pliku %s"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    // The dialog takes its size from the layout and cannot be resized by the user, so the widths
    // set below decide how wide it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    m_pobierz = label("Label_Pobierz_", QStringLiteral("Pobierz do :"), this);
    m_to = label("Label_to", QStringLiteral("..."), this);
    m_from = label("Label_From", QStringLiteral("..."), this);
    m_from->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progressText = label("Label_Progress", QStringLiteral("..."), this);
    // The value column is wide enough for an address, so the status does not resize the window.
    m_from->setMinimumWidth(380);
    grid->addWidget(m_pobierz, 0, 0);
    grid->addWidget(m_to, 0, 1);
    grid->addWidget(label("Label3", QStringLiteral("Z adresu :"), this), 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(label("Label1", QStringLiteral("Status operacji :"), this), 2, 0);
    grid->addWidget(m_progressText, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);

    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Rozpocznij pobieranie"), this);
    m_start->setObjectName(QStringLiteral("bb_Pobierz"));
    m_start->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Przerwij ..."), this);
    m_cancel->setObjectName(QStringLiteral("bb_Cancel"));
    // Without this the button would become the default one while focused, and Enter could cancel
    // the download.
    m_cancel->setAutoDefault(false);
    m_cancel->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, [this] {
        // The state is asked again at the click, because the button shows only what the last
        // bind() saw.
        if (m_download != nullptr && m_download->canStart())
            m_download->start();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_download != nullptr && m_download->canCancel())
            m_download->cancel();
    });
}

// The window can go while the download is still busy, so the cursor state set by bind() is taken
// back here.
DownloadWindow::~DownloadWindow() { m_cursor.set(false); }

void DownloadWindow::bind(schema::PobieranieHttp& download)
{
    using schema::DownloadStage;
    // A finished download may be gone before the window is: keep it only while it can act.
    m_download = download.canCancel() || download.canStart() ? &download : nullptr;
    const bool addressed = download.stage != DownloadStage::New;
    setWindowTitle(addressed ? QStringLiteral("Pobieranie pliku %1").arg(download.naglowek)
                             : QStringLiteral("Pobieranie pliku %s"));
    m_pobierz->setText(addressed ? QStringLiteral("Pobieranie :") : QStringLiteral("Pobierz do :"));
    m_to->setText(addressed ? download.naglowek : QStringLiteral("..."));
    m_from->setText(addressed ? download.adres : QStringLiteral("..."));
    m_progressText->setText(progressText(download));

    // The bar counts in units that fit its int range; an ended transfer shows it full.
    const bool ended = download.stage == DownloadStage::Finished || download.stage == DownloadStage::Interrupted;
    const qint64 max = download.UploadSize;
    const qint64 position = ended ? max : (download.dataArrived ? download.received : 0);
    // The smallest whole divisor that brings the size into int. For 5,000,000,000 bytes the
    // division gives 2, so unit is 3 and the bar runs to 1,666,666,666; for sizes below the int
    // limit unit is 1.
    const qint64 unit = max / std::numeric_limits<int>::max() + 1;
    if (max > 0) {
        m_bar->setRange(0, static_cast<int>(max / unit));
        // More bytes than announced would give a value outside the range, which the bar ignores,
        // so the position is capped at the size first.
        m_bar->setValue(static_cast<int>(qMin(position, max) / unit));
    } else if (download.canCancel()) {
        m_bar->setRange(0, 0); // no size announced: the bar only shows that data is coming
    } else {
        // A range of 0 to 0 would animate the bar, so an idle or ended download of unknown size
        // gets 0 to 1: full if anything was received, otherwise empty.
        m_bar->setRange(0, 1);
        m_bar->setValue(download.received > 0 ? 1 : 0);
    }

    m_start->setVisible(download.canStart());
    m_cancel->setEnabled(download.canCancel());
    m_cursor.set(download.busy);
    emit stateShown();
}

void DownloadWindow::reject()
{
    // Escape and the title bar's close button also come here. While the download can be cancelled,
    // the call only cancels it; a later call, when there is nothing left to cancel, closes the
    // window.
    if (m_download != nullptr && m_download->canCancel()) {
        m_download->cancel();
        return;
    }
    QDialog::reject();
}

DownloadWindowHost::DownloadWindowHost(QWidget* parent) : m_parent(parent) {}

// The parent widget may have deleted the window already; the QPointer is then null and the delete
// does nothing.
DownloadWindowHost::~DownloadWindowHost() { delete m_window.data(); }

std::function<void(schema::PobieranieHttp&)> DownloadWindowHost::observer()
{
    // The function captures this object, so the host must outlive whoever holds the observer.
    return [this](schema::PobieranieHttp& download) { changed(download); };
}

void DownloadWindowHost::changed(schema::PobieranieHttp& download)
{
    if (m_window.isNull())
        m_window = new DownloadWindow(m_parent.data());
    m_window->bind(download);
    // Raised and activated only when it is not yet visible, so that later progress calls do not
    // pull the focus back to it.
    if (!m_window->isVisible()) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    // No event processing here: the request's own event loop paints the window and takes the
    // clicks on bb_Cancel, and a nested loop would run the reply's handlers inside themselves.
}

} // namespace tabulo::ui
