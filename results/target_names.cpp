/*
 * Makes names from a disk usable below the target. safe_file_name replaces separators and cuts
 * names to 255 UTF-8 bytes. target_names_c keeps each claimed path unique in a run by adding "
 * (n)" before the extension. make_target_folders creates one level at a time and checks each level
 * with lstat.
 */
#include "results/target_names.h"

#include <QFile>

#include "platform/user_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/output_file.h"

namespace {

constexpr qsizetype name_bytes_limit = 255;

qsizetype utf8_size(const QString& text) {
    return text.toUtf8().size();
}

// Drops characters from the end of stem until stem + tail fits the limit (never splitting a
// surrogate pair).
QString fit(QString stem, const QString& tail) {
    while (!stem.isEmpty() && utf8_size(stem) + utf8_size(tail) > name_bytes_limit) {
        // Chopping two code units when the last is a low surrogate removes a whole pair, so a cut
        // never leaves half a character.
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return stem + tail;
}

// Splits "name.ext" into "name" and ".ext"; a leading dot or a very long "extension" is no extension.
std::pair<QString, QString> split_extension(const QString& name) {
    qsizetype dot = name.lastIndexOf('.');
    // dot <= 0 covers both no dot and a leading dot (".bashrc"); a tail longer than 32 characters,
    // dot included, is kept as part of the stem.
    if (dot <= 0 || name.size() - dot > 32) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

}  // namespace

QString safe_file_name(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (c == '/' || c == QChar(0)) c = '_';
    if (safe.isEmpty() || safe == "." || safe == "..") return "_";
    if (utf8_size(safe) <= name_bytes_limit) return safe;
    auto [stem, extension] = split_extension(safe);
    // An extension of 255 bytes or more cannot be kept whole, so the name is cut from its end
    // instead.
    if (utf8_size(extension) >= name_bytes_limit) return fit(safe, QString());
    return fit(stem, extension);
}

QString join_target_path(const QString& folder, const QString& name) {
    QString base = folder;
    if (base.size() > 1 && base.endsWith('/')) base.chop(1);
    return base + "/" + safe_file_name(name);
}

bool target_names_c::taken(const QString& path) const {
    return used_.contains(path) || platform::path_exists(QFile::encodeName(path).toStdString());
}

QString target_names_c::claim(const QString& path) {
    if (!taken(path)) {
        used_.insert(path);
        return path;
    }
    qsizetype slash = path.lastIndexOf('/');
    QString folder = path.left(slash + 1);
    auto [stem, extension] = split_extension(path.mid(slash + 1));
    // Counts up from 2 until a candidate is neither claimed nor on disk: with "a.txt" and "a
    // (2).txt" taken, "a (3).txt" is returned; fit shortens only the stem, so the suffix and
    // extension survive.
    for (int n = 2;; ++n) {
        QString candidate = folder + fit(stem, QString(" (%1)").arg(n) + extension);
        if (!taken(candidate)) {
            used_.insert(candidate);
            return candidate;
        }
    }
}

bool make_target_folders(const QString& base, const QStringList& components, QString& out, QString& error) {
    QString path = base;
    if (path.size() > 1 && path.endsWith('/')) path.chop(1);
    for (const QString& component : components) {
        path += "/" + safe_file_name(component);
        const QByteArray native = path.toLocal8Bit();
        if (::mkdir(native.constData(), 0755) == 0) {
            platform::hand_over_folder(native.toStdString());
        } else if (errno != EEXIST) {
            error = path + ": " + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        struct stat info {};
        // An existing entry is accepted only when lstat, which does not follow links, shows a real
        // folder.
        if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = path + ": exists and is not a folder (symbolic links are not followed)";
            return false;
        }
    }
    out = path;
    return true;
}
