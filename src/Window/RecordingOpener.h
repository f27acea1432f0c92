#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

class RecordingReader;
class TrendPlotFeed;

// Opens a recording off the GUI thread: the file is checked here, at once; its rows are read and
// the plot's points made of them on a thread of its own, so the window answers meanwhile. A
// cancel, or another open, drops what was under way.
class RecordingOpener : public QObject {
    Q_OBJECT
public:
    struct Opened {
        std::unique_ptr<RecordingReader> reader;
        std::unique_ptr<TrendPlotFeed> feed;
    };

    explicit RecordingOpener(QObject* parent = nullptr);
    // Waits for a job under way, told to stop first.
    ~RecordingOpener() override;

    // False, with the reason in refusal(), when the file is no recording; else it is being read.
    bool open(const QString& path);
    void cancel();
    bool isBusy() const { return m_job != nullptr; }
    QString path() const { return m_path; }
    QString refusal() const { return m_refusal; }
    // How far the read has come, 0 to 100.
    int percent() const;

Q_SIGNALS:
    void opened(std::shared_ptr<RecordingOpener::Opened> opened);

private:
    struct Job;
    void _done(const std::shared_ptr<Job>& job);

    QThreadPool m_pool;
    std::shared_ptr<Job> m_job;
    QString m_path;
    QString m_refusal;
};
