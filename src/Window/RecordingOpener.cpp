#include "Window/RecordingOpener.h"

#include "Trend/RecordingReader.h"
#include "Window/TrendPlotFeed.h"

#include <QFileInfo>

struct RecordingOpener::Job {
    std::atomic_bool cancel{false};
    std::atomic<qint64> taken{0};
    qint64 size = 0;
    Opened result;
};

RecordingOpener::RecordingOpener(QObject* parent)
    : QObject(parent) {
    m_pool.setMaxThreadCount(1);
}

RecordingOpener::~RecordingOpener() {
    cancel();
    m_pool.waitForDone();
}

bool RecordingOpener::open(const QString& path) {
    cancel();
    m_path = path;
    auto reader = std::make_unique<RecordingReader>();
    if (!reader->open(path)) {
        m_refusal = reader->refusal();
        return false;
    }
    m_refusal.clear();
    auto job = std::make_shared<Job>();
    job->size = QFileInfo(path).size();
    job->result.reader = std::move(reader);
    job->result.feed = std::make_unique<TrendPlotFeed>();
    m_job = job;
    m_pool.start([this, job] {
        RecordingReader& reader = *job->result.reader;
        // Up to where the file was when the read began or stops growing: a file written
        // faster than it is read does not keep the open going.
        while (!job->cancel.load() && reader.offset() < job->size) {
            const qint64 before = reader.offset();
            reader.readMore(RecordingReader::READ_STEP);
            job->taken.store(reader.offset());
            if (reader.offset() == before)
                break;
        }
        if (!job->cancel.load())
            job->result.feed->catchUp(reader.trend(), &job->cancel);
        // The object waits for this job in its destructor, so it is there to be posted to.
        QMetaObject::invokeMethod(
            this, [this, job] { _done(job); }, Qt::QueuedConnection);
    });
    return true;
}

void RecordingOpener::cancel() {
    if (m_job)
        m_job->cancel.store(true);
    m_job.reset();
}

int RecordingOpener::percent() const {
    if (!m_job || m_job->size <= 0)
        return 0;
    return int(std::min<qint64>(100, m_job->taken.load() * 100 / m_job->size));
}

void RecordingOpener::_done(const std::shared_ptr<Job>& job) {
    // One cancelled, or overtaken by a later open: dropped.
    if (job != m_job || job->cancel.load())
        return;
    m_job.reset();
    Q_EMIT opened(std::make_shared<Opened>(std::move(job->result)));
}
