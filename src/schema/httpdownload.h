#pragma once

#include "core/prompter.h"

#include <QIODevice>
#include <QString>
#include <functional>

namespace tabulo::schema {

/// The name of the local schema file.
inline const QString kSchemaFileName = QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd");

/// Outcome of one HTTP GET.
struct HttpGetResult
{
    bool ok = false;
    bool aborted = false; ///< cancelled through HttpGet::cancel
    QString error;        ///< the client's error text when not ok
};

/// One GET into a device, run to its end on a local event loop (a QCoreApplication must exist).
/// The request carries the fixed header values of the download, accepts cookies, uses no proxy
/// and never follows a redirect: a 3xx reply is an error like any other non-2xx reply.
class HttpGet
{
public:
    HttpGet(QString url, QIODevice& sink, int timeoutMs);
    /// Expected size of the body (0 when not announced).
    std::function<void(qint64)> onBegin;
    /// Bytes received so far.
    std::function<void(qint64)> onWork;
    /// The transfer ended (in any way).
    std::function<void()> onEnd;
    /// Runs the request; returns when it ended, failed or was cancelled.
    HttpGetResult run();
    /// Closes the connection; the running request fails.
    void cancel();

private:
    QString m_url;
    QIODevice& m_sink;
    int m_timeoutMs;
    std::function<void()> m_abort;
    bool m_cancelled = false;
};

/// A GET without progress reporting.
HttpGetResult httpGet(const QString& url, QIODevice& sink, int timeoutMs);

/// Where one download stands.
enum class DownloadStage
{
    New,         ///< nothing to fetch yet
    Prepared,    ///< the address and the stream are set
    Running,     ///< the request runs (received and UploadSize tell how far)
    Finished,    ///< every byte arrived
    Interrupted, ///< cancelled, or failed
};

/// One download with its state and events, for a window to show (PobieranieHttp has no window
/// of its own): changed() follows every step.
class PobieranieHttp
{
public:
    explicit PobieranieHttp(Prompter& prompter, int timeoutMs = 60000);

    /// Prepares a download of adres_pobrania into the caller's stream zadST.
    void UstawStream(const QString& naglowek, const QString& adres_pobrania, QIODevice* zadST);
    /// Runs the download; sets Sukces.
    void start();
    /// Closes the connection and marks the download as cancelled.
    void cancel();

    /// The download has yet to be given an address.
    [[nodiscard]] bool canStart() const { return stage == DownloadStage::New; }
    /// A cancel may still take effect: the request runs, or its outcome is not settled yet.
    [[nodiscard]] bool canCancel() const { return stage >= DownloadStage::Running && !settled; }

    DownloadStage stage = DownloadStage::New;
    bool settled = false;      ///< the outcome is final: Sukces and Aborted say it
    bool dataArrived = false;  ///< received has been reported at least once
    QString naglowek;          ///< what is fetched, in words
    QString adres;             ///< where from
    bool busy = false;         ///< a request runs (the window shows the hourglass)

    qint64 UploadSize = 0; ///< expected size of the body (0 when not announced)
    qint64 received = 0;
    bool Aborted = false;
    QIODevice* St = nullptr;
    bool Stramed = false;
    bool Sukces = false;

    /// Called after every change of the state (a window shows it and processes events here).
    std::function<void(PobieranieHttp&)> changed;

private:
    void notify();
    Prompter& m_prompter;
    int m_timeoutMs;
    HttpGet* m_running = nullptr;
};

/// One download of adres into st with a download window; true on success. The stream is moved
/// back to its start. observer sees every change of the window's state and may cancel.
bool PobierzPlikHttp(const QString& naglowek, const QString& adres, QIODevice& st, Prompter& prompter,
                     const std::function<void(PobieranieHttp&)>& observer = {}, int timeoutMs = 60000);

/// The schema address declared in xsi:noNamespaceSchemaLocation of a JPK_KR document template;
/// empty when there is none.
[[nodiscard]] QString AdresSchematu(const QString& templateText);

/// Makes sure dir holds "Schemat_JPK_KR(1)_v1-0.xsd", downloading it from the template's address
/// when missing. The file appears only complete; a failed or cancelled download leaves none.
/// Reports "Brak pliku : " with the path when the file is not there afterwards.
bool schemaFileCheck(const QString& dir, const QString& templateText, Prompter& prompter,
                     const std::function<void(PobieranieHttp&)>& observer = {}, int timeoutMs = 60000);

} // namespace tabulo::schema
