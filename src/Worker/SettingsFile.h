#pragma once

#include "Values/DeviceValue.h"
#include "Worker/WholeFileWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The settings file: one JSON object of the editable parameters, written in an exact layout
// (four-blank indent, ASCII only, members in the order given, no final line feed) and read back
// with its members in file order. Stateless; the value models stay with the caller.
class SettingsFile {
public:
    // One member to write: the parameter's member name and its current value.
    using Entry = std::pair<QString, DeviceValue>;

    // One member of the file's top-level object as read.
    struct Member {
        // A nested array or object has no DeviceValue; the caller sees its shape only.
        enum class Shape { Plain, Array, Object };

        QString name;
        DeviceValue value; // empty unless the shape is Plain
        Shape shape = Shape::Plain;

        bool isPlain() const { return shape == Shape::Plain; }
    };

    struct ReadResult {
        bool ok = false;
        QString error;         // why the file cannot be used, when not ok
        QList<Member> members; // in file order; a repeated key keeps its first place, last value
        // For a file refused for what it is rather than what it holds (no regular file, larger
        // than MAX_FILE_BYTES): the log line that says so, naming the path. Empty otherwise.
        QString refusal;
    };

    // The most a file read may hold; an exported file takes about 1 KB.
    static constexpr qint64 MAX_FILE_BYTES = 1024 * 1024;

    // The file's bytes for these entries, in the given order. A member named firmwareVersion is
    // left out, a text loses its trailing NULs. Nothing for a value with no file form (a model
    // reference).
    static std::optional<QByteArray> encode(const QList<Entry>& entries);
    // Whether encode writes a member of this name.
    static bool writesMember(const QString& name);
    // One value as the file writes it (a text as a JSON string, a text's trailing NULs left
    // out); nothing for a value with no file form.
    static std::optional<QByteArray> valueText(const DeviceValue& value);

    struct WriteResult {
        bool ok = false;
        QString error; // why the file was not written, when not ok
        // For a target refused for what it is (no regular file, or too large to keep a copy of
        // while it is written in place): the log line that says so, naming the path.
        QString refusal;
    };

    // Writes encode(entries) to filePath, a regular file or a new name, replacing the file only
    // once the new one is complete to its last byte; in place, for a file of at most
    // MAX_FILE_BYTES (a failed write there puts the old content back), where a new file would
    // lose its other names, owner, group or attributes, or cannot be made or put in its place.
    // Fails when the entries cannot be encoded, when the path names a pipe, a device, a socket
    // or a folder (never waited on), or when any write fails; an existing file is then left as
    // it was and no new one is made.
    // `calls`: the writer's system calls (a test seam; by default the system's).
    static WriteResult write(const QString& filePath, const QList<Entry>& entries,
                             const WholeFileWriter::SystemCalls& calls = {});

    // The top-level object of a file's bytes, or the reason the bytes are not such a file.
    static ReadResult parse(const QByteArray& bytes);

    // parse() of the file at filePath; a file that cannot be read fails, and so does anything
    // but a regular file of at most MAX_FILE_BYTES, which is never waited on nor read past
    // that bound (with its refusal line).
    static ReadResult read(const QString& filePath);

    // What an import applies: the members without deviceName, in file order. Fails when
    // content failed or holds no deviceName member (keys compare exactly).
    static ReadResult forImport(ReadResult content);

    // forImport(read(filePath)).
    static ReadResult readForImport(const QString& filePath);
};
