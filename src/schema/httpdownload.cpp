/*
 * Downloads a file over HTTP into a QIODevice and uses that to fetch a missing schema file.
 * schemaFileCheck takes the address from the template with AdresSchematu and calls
 * PobierzPlikHttp, which drives a PobieranieHttp, which in turn runs an HttpGet. Progress travels
 * back through onBegin and onWork into the fields of PobieranieHttp and on to its changed
 * callback. A cancel goes the other way, through m_running to m_abort. The calls block their
 * caller, but a nested event loop keeps events running, so cancel can arrive during a transfer.
 */
#include "httpdownload.h"

#include "core/error.h"
#include "core/filewrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <cerrno>
#include <QUrl>

namespace tabulo::schema {

HttpGet::HttpGet(QString url, QIODevice& sink, int timeoutMs) : m_url(std::move(url)), m_sink(sink), m_timeoutMs(timeoutMs)
{
}

void HttpGet::cancel()
{
    // The flag is set before the abort because abort can run the reply's handlers at once, and
    // they must already see it. run does not clear it, so a get cancelled beforehand writes
    // nothing to the sink.
    m_cancelled = true;
    if (m_abort)
        m_abort();
}

HttpGetResult HttpGet::run()
{
    HttpGetResult result;
    if (QCoreApplication::instance() == nullptr) {
        result.error = QStringLiteral("Brak pętli zdarzeń aplikacji");
        return result;
    }
    const QUrl url(m_url);
    // QUrl stores the scheme in lower case, so "HTTP" in the address is accepted too.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        result.error = QStringLiteral("Nieobsługiwany adres: %1").arg(m_url);
        return result;
    }

    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    // Redirects are not followed: a 301 arrives in begin as a status of 300 or more and ends as a
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "text/html,*/*");
    request.setRawHeader("Content-Type", "text/html; charset=ISO-8859-1");
    // Setting this header by hand also turns off Qt's automatic decompression, so the sink gets
    // the body as the server sent it.
    request.setRawHeader("Accept-Encoding", "iso-8859-2");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tabulo JPK_KR"));
    // The limit applies to a period without any bytes, not to the whole download; a slow but
    // steady transfer is not cut off. Zero or less sets no limit.
    if (m_timeoutMs > 0)
        request.setTransferTimeout(m_timeoutMs);

    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    bool began = false;
    QString failure;
    int status = 0;
    m_abort = [reply] { reply->abort(); };

    // Runs its body once, from whichever comes first: the headers, the first data or the end of
    // the reply. A 404 gives the failure "HTTP/1.1 404" plus the server's phrase. The failure is
    // stored before the abort so that the abort's own error text does not take its place. An
    // unknown length is reported as 0.
    auto begin = [&] {
        if (began)
            return;
        began = true;
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300) {
            // Redirects and error replies end the transfer; their body is not the file.
            failure = QStringLiteral("HTTP/1.1 %1 %2")
                          .arg(status)
                          .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
            reply->abort();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (onBegin)
            onBegin(length.isValid() ? length.toLongLong() : 0);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, begin);
    // Progress counts the bytes written to the sink; Qt's own progress signal is throttled and
    // would leave a stalled transfer unreported.
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        begin();
        if (!failure.isEmpty() || m_cancelled)
            return;
        const QByteArray chunk = reply->readAll();
        // A short write counts as a failure just like -1, since the file would otherwise lack
        // bytes unnoticed.
        if (m_sink.write(chunk) != chunk.size()) {
            failure = systemTextsInPolish(m_sink.errorString());
            reply->abort();
            return;
        }
        received += chunk.size();
        if (onWork && !chunk.isEmpty())
            onWork(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal is past and nothing would end the loop.
    if (!reply->isFinished())
        loop.exec();
    // From here on cancel only sets the flag and no longer touches the reply.
    m_abort = nullptr;

    // Takes bytes that no readyRead delivered. It also calls begin for a reply with an empty body,
    // so onBegin is still reported.
    if (failure.isEmpty() && !m_cancelled && reply->error() == QNetworkReply::NoError) {
        begin();
        const QByteArray rest = reply->readAll();
        if (failure.isEmpty() && m_sink.write(rest) != rest.size())
            failure = systemTextsInPolish(m_sink.errorString());
        received += rest.size();
        if (failure.isEmpty() && onWork && !rest.isEmpty())
            onWork(received);
    }
    // The first cause wins: an HTTP status or write error found earlier, then the network error,
    // then a cancel that left no other trace. A transfer cancelled after its last byte is
    // therefore not ok either.
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty() && m_cancelled)
        failure = QStringLiteral("Operacja przerwana");
    reply->deleteLater();
    if (onEnd)
        onEnd();
    result.aborted = m_cancelled;
    result.ok = failure.isEmpty();
    result.error = failure;
    return result;
}

HttpGetResult httpGet(const QString& url, QIODevice& sink, int timeoutMs)
{
    HttpGet get(url, sink, timeoutMs);
    return get.run();
}

PobieranieHttp::PobieranieHttp(Prompter& prompter, int timeoutMs) : m_prompter(prompter), m_timeoutMs(timeoutMs) {}

void PobieranieHttp::notify()
{
    // Called synchronously in the middle of the transfer, so a slow observer holds the download
    // up; it may call cancel on the object it is given.
    if (changed)
        changed(*this);
}

void PobieranieHttp::UstawStream(const QString& naglowek_, const QString& adres_pobrania, QIODevice* zadST)
{
    naglowek = naglowek_;
    adres = adres_pobrania;
    // Only the pointer is kept; the caller owns the stream and must keep it open until start
    // returns.
    St = zadST;
    Stramed = true;
    stage = DownloadStage::Prepared;
    notify();
}

void PobieranieHttp::start()
{
    // Resets the outcome of an earlier run, including a cancel made before start.
    stage = DownloadStage::Running;
    settled = false;
    Aborted = false;
    Sukces = false;
    busy = true;
    notify();

    HttpGetResult result;
    if (St == nullptr) {
        result.error = QStringLiteral("Brak strumienia docelowego");
    } else {
        HttpGet get(adres, *St, m_timeoutMs);
        get.onBegin = [this](qint64 size) {
            UploadSize = size;
            notify();
        };
        get.onWork = [this](qint64 bytes) {
            received = bytes;
            dataArrived = true;
            notify();
        };
        // Points to a local object and is set only while it runs, so that cancel does not reach a
        // finished transfer.
        m_running = &get;
        result = get.run();
        m_running = nullptr;
        // The end of the transfer; a failure known only now still shows as interrupted.
        stage = Aborted || !result.ok ? DownloadStage::Interrupted : DownloadStage::Finished;
        notify();
    }
    settled = true;
    // A cancelled transfer comes here too, because its result is not ok, and is reported like a
    // network failure. Aborted then makes Sukces false below.
    if (!result.ok) {
        busy = false;
        m_prompter.message(QStringLiteral("Błąd pobierania z ") + adres + u'\r' + result.error);
        Aborted = true;
    }
    busy = false;
    Sukces = !Aborted;
    notify();
}

void PobieranieHttp::cancel()
{
    Aborted = true;
    if (m_running != nullptr)
        m_running->cancel();
}

bool PobierzPlikHttp(const QString& naglowek, const QString& adres, QIODevice& st, Prompter& prompter,
                     const std::function<void(PobieranieHttp&)>& observer, int timeoutMs)
{
    try {
        bool sukces = false;
        {
            PobieranieHttp window(prompter, timeoutMs);
            // The observer gets a reference to this local object, so it must not keep it after the
            // download.
            window.changed = observer;
            window.UstawStream(naglowek, adres, &st);
            window.start();
            sukces = window.Sukces;
        }
        // Lets the caller read the stream from its start. Seeking moves only the position and
        // keeps the content, so a QSaveFile can still be committed whole.
        if (!st.isSequential())
            st.seek(0);
        return sukces;
    } catch (const TabuloError& e) {
        prompter.message(QStringLiteral("Błąd pobierania ") + adres + u'\r' + e.message());
    } catch (const std::exception& e) {
        prompter.message(QStringLiteral("Błąd pobierania ") + adres + u'\r' + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

QString AdresSchematu(const QString& templateText)
{
    static const QString attr = QStringLiteral("noNamespaceSchemaLocation=\"");
    const QStringList lines = templateText.split(u'\n');
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(attr);
        if (at < 0)
            continue;
        // The first line with the attribute decides, even if its value is unusable. For
        // noNamespaceSchemaLocation="a.xsd" the quote is at 5 and "a.xsd" is returned. The closing
        // quote must lie within the 255 characters taken, so an address can have at most 254; an
        // empty value gives an empty string.
        const QString value = line.mid(at + attr.size(), 255);
        const qsizetype quote = value.indexOf(u'"');
        return quote >= 1 ? value.left(quote) : QString();
    }
    return {};
}

bool schemaFileCheck(const QString& dir, const QString& templateText, Prompter& prompter,
                     const std::function<void(PobieranieHttp&)>& observer, int timeoutMs)
{
    const QString local = QDir(dir).filePath(kSchemaFileName);
    // Only existence is tested, so a file already there is used without reading it.
    if (QFileInfo::exists(local))
        return true;
    const QString missing = QStringLiteral("Brak pliku : ") + QDir::toNativeSeparators(local);
    const QString adres = AdresSchematu(templateText);
    if (adres.isEmpty()) {
        prompter.message(missing);
        return false;
    }
    // Written beside and renamed at the end: a failed or cancelled download leaves no file.
    QSaveFile file(local);
    // Successful calls do not clear errno, so it is zeroed before each file operation to keep an
    // older error out of the message.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        prompter.error(fileErrorText(file, errno));
        return false;
    }
    const TempFileGuard tempGuard(file);
    if (!PobierzPlikHttp(QStringLiteral("Pobieranie:") + kSchemaFileName, adres, file, prompter, observer, timeoutMs)) {
        // Drops the partial temporary file. The cause has been reported by the download itself, so
        // only the missing file is named here.
        file.cancelWriting();
        prompter.message(missing);
        return false;
    }
    // The commit does not look at the result of writing out the last buffered bytes.
    errno = 0;
    if (!file.flush()) {
        prompter.error(fileErrorText(file, errno));
        file.cancelWriting();
        prompter.message(missing);
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        prompter.error(fileErrorText(file, errno));
        prompter.message(missing);
        return false;
    }
    return true;
}

} // namespace tabulo::schema
