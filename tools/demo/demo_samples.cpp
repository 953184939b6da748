/*
 * Builds the demo's sample files in memory as bytes: seeded pictures encoded as JPEG or PNG, a
 * one-page PDF written as text with its own cross-reference table, and a ZIP of stored text
 * members. samples() mixes the volume number into seeds, titles and line counts, so each volume's
 * files differ. Nothing reads the clock, so the same input gives the same bytes.
 */
#include "tools/demo/demo_samples.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace demo {
namespace {

// Each channel wraps at 256 and is shifted by the seed, with a white ellipse outline over the
// middle half. With seed 1, pixel (0, 0) is (40, 17, 90).
QImage picture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed density: by default it follows the screen, and the files must not depend on one.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed * 40) % 256, (y * 2 + seed * 17) % 256, ((x + y) + seed * 90) % 256));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawEllipse(width / 4, height / 4, width / 2, height / 2);
    return image;
}

std::vector<uint8_t> encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return {bytes.begin(), bytes.end()};
}

// A one-page PDF written by hand (a PDF writer would stamp the time into it).
std::vector<uint8_t> pdf(const std::string& title, int lines) {
    std::string content = "BT /F1 14 Tf 72 740 Td (" + title + ") Tj ET\n";
    for (int line = 1; line <= lines; ++line)
        content += "BT /F1 10 Tf 72 " + std::to_string(710 - line * 14) + " Td (Line " + std::to_string(line) +
                   " of the demo report) Tj ET\n";
    // Object n is the nth entry here; the references 2 0 R to 5 0 R depend on this order.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // Every entry must be exactly 20 bytes: ten-digit offset, space, five-digit generation,
        // space, n, space, newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    // Size counts entry 0 too, so five objects give 6; startxref holds the byte offset of the xref
    // keyword.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return {out.begin(), out.end()};
}

uint32_t crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) {
        crc ^= byte;
        // Reflected CRC-32 as ZIP stores it: 0u - (crc & 1) is all ones when the low bit is set,
        // so the polynomial is XORed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A ZIP archive of stored (uncompressed) members.
std::vector<uint8_t> zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    // Local headers and data go straight into out; central-directory entries gather in central and
    // are appended after the last member.
    std::vector<uint8_t> out, central;
    for (const auto& [name, data] : members) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(data);
        // Both headers share this field order; the central entry adds version-made-by first and
        // comment length, disk, attributes and local-header offset last.
        auto header = [&](std::vector<uint8_t>& to, bool central_entry) {
            put32(to, central_entry ? 0x02014b50 : 0x04034b50);
            if (central_entry) put16(to, 20);
            put16(to, 20);  // version needed
            put16(to, 0);   // flags
            put16(to, 0);   // stored
            // A zero time and fixed date keep the archive identical between runs.
            put16(to, 0);   // time
            put16(to, 0x5A21);  // date 2025-01-01
            put32(to, crc);
            // Both sizes are equal because members are stored.
            put32(to, static_cast<uint32_t>(data.size()));
            put32(to, static_cast<uint32_t>(data.size()));
            put16(to, static_cast<uint32_t>(name.size()));
            put16(to, 0);  // extra
            if (central_entry) {
                put16(to, 0);  // comment
                put16(to, 0);  // disk
                put16(to, 0);  // internal attributes
                put32(to, 0);  // external attributes
                put32(to, offset);
            }
            to.insert(to.end(), name.begin(), name.end());
        };
        header(out, false);
        out.insert(out.end(), data.begin(), data.end());
        header(central, true);
    }
    const uint32_t central_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // End record: disk numbers 0, member counts for this disk and in total, directory size and
    // offset, empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::vector<uint8_t> text(const std::string& line, int lines) {
    std::string all;
    for (int i = 1; i <= lines; ++i) all += line + " " + std::to_string(i) + "\n";
    return {all.begin(), all.end()};
}

}  // namespace

std::vector<sample_s> samples(int volume) {
    std::vector<sample_s> list;
    for (int i = 1; i <= 5; ++i) {
        // Photos 2 and 4 are deleted; 1, 3 and 5 stay (a deep scan finds those too).
        list.push_back({"/Photos/2024/holiday-" + std::to_string(i) + ".jpg", i % 2 == 0,
                        encoded(picture(160 + 16 * i, 120, volume * 10 + i), "JPG", 85)});
    }
    // Seed volume*10 + 7 stays clear of the photos' seeds volume*10 + 1 to + 5.
    list.push_back({"/Photos/sunset.png", true, encoded(picture(200, 140, volume * 10 + 7), "PNG")});
    list.push_back({"/Documents/invoice.pdf", true, pdf("Invoice, volume " + std::to_string(volume), 20 + volume)});
    list.push_back({"/Documents/letters.zip", true,
                    zip({{"letter1.txt", text("Dear reader, line", 30 + volume)},
                         {"letter2.txt", text("Kind regards, line", 12 + volume)}})});
    return list;
}

}  // namespace demo
