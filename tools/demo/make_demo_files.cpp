// Writes the real-format sample files of one demo volume below a folder, and prints the paths
// of those to delete again, one a line.
//   make_demo_files FOLDER VOLUME
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "tools/demo/demo_samples.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_demo_files FOLDER VOLUME\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const auto& sample : demo::samples(std::atoi(argv[2]))) {
        const QString path = folder + QString::fromStdString(sample.path);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(sample.data.data()), static_cast<qint64>(sample.data.size())) !=
                static_cast<qint64>(sample.data.size())) {
            std::fprintf(stderr, "make_demo_files: cannot write %s\n", qPrintable(path));
            return 1;
        }
        if (sample.deleted) std::printf("%s\n", sample.path.c_str());
    }
    return 0;
}
