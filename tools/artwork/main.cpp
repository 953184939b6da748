// Makes every picture of the program into the resources folder given as the argument:
//   make_artwork RESOURCES_DIR
// Deterministic: the same fonts give the same files. The colours are in palette.h.
#include <QGuiApplication>
#include <QImageReader>
#include <QPainterPath>
#include <cstdio>
#include <functional>

#include "draw.h"
#include "gif_writer.h"
#include "labels.h"
#include "palette.h"

namespace {

QString out_root;
int failures = 0;

// Saves a picture under its path; at scale 2 under Qt's high-resolution name beside it
// ("name@2x.png"), which the program loads in its place on screens of device pixel ratio 2.
void put(const QImage& image, const QString& relative) {
    QString path = relative;
    if (artwork_scale > 1) path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(artwork_scale));
    if (!save(image, out_root + QLatin1Char('/') + path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

QImage paint(int w, int h, const std::function<void(QPainter&)>& f) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    f(p);
    return image;
}

// An icon drawn on a transparent layer of its own (icons clear discs under their magnifiers).
QImage icon_layer(int size, const QColor& colour, void (*icon)(QPainter&, const QRectF&)) {
    return paint(size, size, [&](QPainter& p) {
        p.setPen(QPen(colour));
        icon(p, QRectF(0, 0, size, size));
    });
}

// The three states of every button picture: 1 normal, 2 hover, 3 pressed. A pressed picture's
// content moves down and right by a pixel.
qreal pressed_shift(int state) {
    return state == 3 ? 1 : 0;
}

// A colour for the state: lighter on hover, darker when pressed (factors as QColor takes them).
QColor state_shade(const QColor& c, int state, int hover_lighter, int pressed_darker) {
    return state == 2 ? c.lighter(hover_lighter) : state == 3 ? c.darker(pressed_darker) : c;
}

// ---- window frame -------------------------------------------------------------------------

void frame_images() {
    // Top edge: the bar's gradient, horizontally uniform so that its stretched middle stays
    // true, with a light line at the top and the pages' border colour at the bottom.
    put(paint(800, 100, [](QPainter& p) {
            p.fillRect(QRect(0, 0, 800, 100), vertical(QRectF(0, 0, 800, 100), palette::bar_top, palette::bar_bottom));
            p.fillRect(QRect(0, 0, 800, 1), palette::frame);
            p.fillRect(QRect(0, 1, 800, 1), QColor(255, 255, 255, 60));
            p.fillRect(QRect(0, 99, 800, 1), palette::frame_inner);
            p.fillRect(QRect(0, 0, 1, 100), palette::frame);
            p.fillRect(QRect(799, 0, 1, 100), palette::frame);
        }),
        "images/system/so.png");
    auto side = [](bool left) {
        return paint(3, 539, [left](QPainter& p) {
            p.fillRect(QRect(0, 0, 3, 539), palette::frame);
            p.fillRect(QRect(left ? 2 : 0, 0, 1, 539), palette::frame_inner);
        });
    };
    put(side(true), "images/system/sl.png");
    put(side(false), "images/system/sr.png");
    put(paint(10, 4, [](QPainter& p) {
            p.fillRect(QRect(0, 0, 10, 4), palette::frame);
            p.fillRect(QRect(3, 0, 4, 1), palette::frame_inner);
            p.fillRect(QRect(2, 0, 1, 1), palette::frame_inner);
            p.fillRect(QRect(7, 0, 1, 1), palette::frame_inner);
        }),
        "images/system/su.png");
}

void system_button(const char* name, const std::function<void(QPainter&)>& glyph, bool is_close) {
    for (int state = 1; state <= 3; ++state) {
        put(paint(30, 21, [&](QPainter& p) {
                if (state == 2) p.fillRect(QRect(0, 0, 30, 21), is_close ? palette::close_red : QColor(255, 255, 255, 50));
                if (state == 3) p.fillRect(QRect(0, 0, 30, 21), is_close ? palette::close_red.darker(125) : QColor(0, 0, 0, 50));
                QPen pen(Qt::white, 1.4);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.translate(pressed_shift(state) / 2, pressed_shift(state) / 2);
                glyph(p);
            }),
            QStringLiteral("images/system/%1%2.png").arg(QLatin1String(name)).arg(state));
    }
}

void system_buttons() {
    system_button("quiButton", [](QPainter& p) {
        p.drawLine(QPointF(10.5, 5.5), QPointF(19.5, 14.5));
        p.drawLine(QPointF(19.5, 5.5), QPointF(10.5, 14.5));
    }, true);
    system_button("maxButton", [](QPainter& p) { p.drawRect(QRectF(10.5, 5.5, 9, 9)); }, false);
    system_button("resumeButton", [](QPainter& p) {
        p.drawRect(QRectF(9.5, 7.5, 8, 8));
        p.drawPolyline(QPolygonF() << QPointF(12.5, 7.5) << QPointF(12.5, 4.5) << QPointF(20.5, 4.5)
                                   << QPointF(20.5, 12.5) << QPointF(17.5, 12.5));
    }, false);
    system_button("minButton", [](QPainter& p) { p.drawLine(QPointF(10.5, 13.5), QPointF(19.5, 13.5)); }, false);
    system_button("settingButton", [](QPainter& p) {
        // A gear: a ring with eight teeth.
        const QPointF c(15, 10);
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a) * 4.2, std::sin(a) * 4.2), c + QPointF(std::cos(a) * 6.2, std::sin(a) * 6.2));
        }
        p.drawEllipse(c, 4.0, 4.0);
        p.drawEllipse(c, 1.5, 1.5);
    }, false);
}

// ---- language-dependent buttons -----------------------------------------------------------

void top_buttons(const picture_labels_s& l) {
    void (*icons[3])(QPainter&, const QRectF&) = {icon_scan, icon_partition, icon_deep_scan};
    for (int n = 1; n <= 3; ++n) {
        const QImage icon = icon_layer(36, Qt::white, icons[n - 1]);
        for (int state = 1; state <= 3; ++state) {
            put(paint(95, 70, [&](QPainter& p) {
                    if (state > 1) {
                        p.setPen(QPen(QColor(255, 255, 255, state == 2 ? 90 : 60), 1));
                        p.setBrush(state == 2 ? QColor(255, 255, 255, 40) : QColor(0, 30, 80, 60));
                        p.drawRoundedRect(QRectF(1.5, 1.5, 92, 67), 6, 6);
                    }
                    const qreal shift = pressed_shift(state);
                    p.drawImage(QPointF(29.5 + shift, 3 + shift), icon);
                    p.setPen(Qt::white);
                    fitted_text(p, top_label, QString::fromUtf8(l.top[n - 1]), QPointF(shift, shift));
                }),
                QStringLiteral("images/multilang/%1/btn_top%2%3.png").arg(QLatin1String(l.code)).arg(n).arg(state));
        }
    }
}

// A large home button: a card with a round icon at its left and a title over one line.
QImage home_card(int w, int h, int state, const QColor& top, const QColor& bottom, const QImage& icon,
                 const QString& title, const QString& line) {
    return paint(w, h, [&](QPainter& p) {
        const qreal shift = pressed_shift(state);
        const QColor t = state_shade(top, state, 108, 108);
        const QColor b = state_shade(bottom, state, 108, 110);
        // A soft shadow below the card.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 70, 130, state == 3 ? 20 : 40));
        p.drawRoundedRect(QRectF(4, 6, w - 8, h - 8), 12, 12);
        p.setBrush(vertical(QRectF(0, 0, w, h), t, b));
        p.setPen(QPen(bottom.darker(115), 1));
        p.drawRoundedRect(QRectF(2.5 + shift, 1.5 + shift, w - 6, h - 8), 11, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 45));
        p.drawEllipse(QPointF(50 + shift, h / 2.0 - 2 + shift), 32, 32);
        p.drawImage(QPointF(26 + shift, h / 2.0 - 26 + shift), icon);
        p.setPen(Qt::white);
        fitted_text(p, home_title(w), title, QPointF(shift, shift));
        p.setPen(QColor(255, 255, 255, 220));
        fitted_text(p, home_line(w), line, QPointF(shift, shift));
    });
}

void home_buttons(const picture_labels_s& l) {
    const QImage scan = icon_layer(48, Qt::white, icon_scan);
    const QImage resume = icon_layer(48, Qt::white, icon_resume);
    for (int state = 1; state <= 3; ++state) {
        put(home_card(330, 106, state, palette::button_top, palette::button_bottom, scan,
                      QString::fromUtf8(l.start[0]), QString::fromUtf8(l.start[1])),
            QStringLiteral("images/multilang/%1/btn_start_scan%2.png").arg(QLatin1String(l.code)).arg(state));
        put(home_card(323, 106, state, palette::accent_top, palette::accent_bottom, resume,
                      QString::fromUtf8(l.resume[0]), QString::fromUtf8(l.resume[1])),
            QStringLiteral("images/multilang/%1/btn_resume_recovery%2.png").arg(QLatin1String(l.code)).arg(state));
    }
}

// ---- pages --------------------------------------------------------------------------------

QImage page_button(int w, int h, int state, const QColor& top, const QColor& bottom) {
    return paint(w, h, [&](QPainter& p) {
        // Pressed, the gradient starts where the normal one ends.
        const QColor t = state == 3 ? bottom : state_shade(top, state, 110, 100);
        const QColor b = state_shade(bottom, state, 110, 112);
        p.setPen(QPen(bottom.darker(120), 1));
        p.setBrush(vertical(QRectF(0, 0, w, h), t, b));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
        p.setPen(QPen(QColor(255, 255, 255, state == 3 ? 30 : 80), 1));
        p.drawLine(QPointF(5, 1.5), QPointF(w - 5, 1.5));
    });
}

void home_defaults() {
    // The designer's pictures: replaced at construction, kept so that the form shows something.
    for (int state = 1; state <= 3; ++state) {
        QImage scan = page_button(111, 41, state, palette::button_top, palette::button_bottom);
        QImage recovery = page_button(121, 41, state, palette::accent_top, palette::accent_bottom);
        for (auto [image, text] : {std::pair{&scan, "Scan"}, std::pair{&recovery, "Recovery"}}) {
            QPainter p(image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(Qt::white);
            fitted_text(p, {QRectF(QPointF(0, 0), image->deviceIndependentSize()), 15, true, false}, QString::fromLatin1(text));
        }
        put(scan, QStringLiteral("images/home/buttonscan%1.png").arg(state));
        put(recovery, QStringLiteral("images/home/buttonrecovery%1.png").arg(state));
    }
    // The panel under the three lines of introduction (texts at 50, 100 and 150 from its top).
    put(paint(692, 188, [](QPainter& p) {
            p.setPen(QPen(palette::frame_inner, 1));
            p.setBrush(vertical(QRectF(0, 0, 692, 188), QColor(247, 251, 255), QColor(236, 245, 254)));
            p.drawRoundedRect(QRectF(0.5, 0.5, 691, 187), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::selection);
            for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(8, 46 + 50 * i), 2.5, 2.5);
        }),
        "images/home/wenzi.png");
}

void page_images() {
    put(paint(16, 40, [](QPainter& p) {
            p.fillRect(QRect(0, 0, 16, 40), vertical(QRectF(0, 0, 16, 40), QColor(231, 242, 253), Qt::white));
        }),
        "images/background/bai.png");
    for (int state = 1; state <= 3; ++state) {
        put(page_button(100, 30, state, palette::button_top, palette::button_bottom),
            QStringLiteral("images/partition_search/btn_wai_%1.png").arg(state));
        put(page_button(100, 30, state, palette::accent_top, palette::accent_bottom),
            QStringLiteral("images/partition_search/btn_start_%1.png").arg(state));
    }
    // Check boxes of the result table.
    for (int ticked = 0; ticked <= 1; ++ticked) {
        put(paint(13, 13, [ticked](QPainter& p) {
                p.setPen(QPen(ticked ? palette::selection.darker(115) : palette::frame_inner, 1));
                p.setBrush(ticked ? QBrush(palette::selection) : QBrush(Qt::white));
                p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
                if (ticked) {
                    QPen pen(Qt::white, 1.8);
                    pen.setCapStyle(Qt::RoundCap);
                    pen.setJoinStyle(Qt::RoundJoin);
                    p.setPen(pen);
                    p.drawPolyline(QPolygonF() << QPointF(3.2, 6.8) << QPointF(5.5, 9.2) << QPointF(9.8, 3.8));
                }
            }),
            QStringLiteral("images/partition_search/check%1.png").arg(ticked + 1));
    }
    // Progress fill: diagonal stripes, tiling seamlessly every 12 pixels.
    put(paint(12, 12, [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(0, 0, 12, 12), palette::selection);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::selection.lighter(118));
            for (int k = -12; k <= 12; k += 12)
                p.drawPolygon(QPolygon() << QPoint(k, 12) << QPoint(k + 6, 12) << QPoint(k + 18, 0) << QPoint(k + 12, 0));
        }),
        "images/partition_search/loding_on.png");
    // Usage bar fills (18 high: the bar frame is 20 with its one-pixel border).
    auto fill = [](const QColor& c) {
        return paint(8, 18, [c](QPainter& p) {
            p.fillRect(QRect(0, 0, 8, 18), vertical(QRectF(0, 0, 8, 18), c.lighter(125), c));
            p.fillRect(QRect(0, 0, 8, 1), QColor(255, 255, 255, 90));
        });
    };
    put(fill(palette::used_green), "images/partition_search/green.png");
    put(fill(palette::used_red), "images/partition_search/red.png");
    put(paint(20, 20, [](QPainter& p) { icon_drive(p, QRectF(0, 0, 20, 20), palette::selection, palette::row); }),
        "images/partition_search/drives.png");
    put(paint(64, 64, [](QPainter& p) {
            icon_drive(p, QRectF(2, 6, 52, 52), palette::selection, palette::row);
            p.setPen(QPen(palette::heading));
            magnifier_over(p, QPointF(42, 40), 10, 3.2, 14);
        }),
        "images/partition_search/icon_found1.png");
    put(paint(16, 16, [](QPainter& p) {
            p.setPen(QPen(palette::folder.darker(135), 1));
            p.setBrush(palette::folder.darker(108));
            p.drawRoundedRect(QRectF(1.5, 2.5, 6, 4), 1, 1);
            p.setBrush(vertical(QRectF(0, 4, 16, 10), palette::folder.lighter(115), palette::folder));
            p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.2, 1.2);
        }),
        "images/recovery/folder.png");
}

// The scan animation: a disk platter turning under a magnifier that circles over it. The page
// writes its progress texts from x = 90 beside it, so everything is drawn left of that and the
// rest of the picture is transparent.
void scan_animation() {
    QList<QImage> frames, masks;
    const int count = 16;
    for (int i = 0; i < count; ++i) {
        // The colours on white (for the antialiased edges), and the coverage that makes the mask.
        QImage frame(130, 86, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QImage mask(130, 86, QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        for (QImage* image : {&frame, &mask}) {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing);
            const QPointF c(48, 43);
            p.setPen(QPen(palette::frame_inner, 2));
            p.setBrush(palette::row);
            p.drawEllipse(c, 30, 30);
            p.setBrush(palette::pale);
            p.drawEllipse(c, 19, 19);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::selection);
            p.drawPie(QRectF(c.x() - 30, c.y() - 30, 60, 60), int(-i * 360.0 / count * 16), 40 * 16);
            p.setBrush(Qt::white);
            p.drawEllipse(c, 5, 5);
            p.setBrush(palette::heading);
            p.drawEllipse(c, 2.2, 2.2);
            const qreal a = 2 * M_PI * i / count;
            const QPointF lens(60 + 6 * std::cos(a), 36 + 6 * std::sin(a));
            p.setPen(QPen(palette::text_dark, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(lens + QPointF(8, 8), lens + QPointF(17, 17));
            p.setPen(QPen(palette::heading, 3.5));
            p.setBrush(QColor(255, 255, 255, 170));
            p.drawEllipse(lens, 11, 11);
        }
        frames.append(frame);
        masks.append(mask);
    }
    // A fixed table: the palette's colours with their blends towards white and towards the
    // darker blues, enough for the antialiased edges.
    QList<QRgb> colours;
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b) colours.append(qRgb(r * 255 / 4, g * 255 / 4, b * 255 / 4));
    for (const QColor& c : {palette::frame_inner, palette::row, palette::pale, palette::selection, palette::heading,
                            palette::text_dark})
        for (int k = 0; k < 8; ++k) {
            const QColor m = QColor::fromRgbF(c.redF() + (1 - c.redF()) * k / 8.0, c.greenF() + (1 - c.greenF()) * k / 8.0,
                                              c.blueF() + (1 - c.blueF()) * k / 8.0);
            colours.append(m.rgb());
        }
    // The transparent entry last: a second white, so no drawn pixel is mapped to it.
    colours.append(qRgb(255, 255, 255));
    if (!write_gif(out_root + QStringLiteral("/images/recovery/ani.gif"), frames, colours, 8, masks,
                   int(colours.size()) - 1)) {
        std::fprintf(stderr, "cannot write ani.gif\n");
        ++failures;
    }
}

// ---- editions -----------------------------------------------------------------------------

// Quenmark: a document under a magnifier (finding files); Pellbrook: a disk with a wedge
// put back (partitions).
void edition_emblem(QPainter& p, const QRectF& r, bool quenmark) {
    const qreal s = r.width() / 64.0;
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(r, quenmark ? palette::bar_top.lighter(115) : palette::accent_top.lighter(110),
                        quenmark ? palette::bar_bottom : palette::accent_bottom));
    p.drawRoundedRect(r.adjusted(1 * s, 1 * s, -1 * s, -1 * s), 14 * s, 14 * s);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.2 * s));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2 * s, 2 * s, -2 * s, -2 * s), 13 * s, 13 * s);
    p.drawImage(QPointF(r.left() + 10 * s, r.top() + 10 * s),
                icon_layer(int(44 * s), Qt::white, quenmark ? icon_scan : icon_partition));
}

void edition_images(const char* edition, bool quenmark) {
    const QString base = QStringLiteral("editions/%1/images/").arg(QLatin1String(edition));
    // Window icon and message-box picture.
    put(paint(64, 64, [quenmark](QPainter& p) { edition_emblem(p, QRectF(0, 0, 64, 64), quenmark); }), base + "top.ico");
    // Top-bar logo: the emblem over the maker's name, on the bar's blue.
    put(paint(107, 77, [quenmark](QPainter& p) {
            edition_emblem(p, QRectF(26.5, 0, 54, 54), quenmark);
            p.setPen(QColor(255, 255, 255, 230));
            fitted_text(p, {QRectF(0, 56, 107, 18), 13, true, false}, QStringLiteral("Tarnwell"));
        }),
        base + "top/logo.png");
    // The desktop's icons come in sizes of their own, not in scales.
    if (artwork_scale > 1) return;
    // Program icon, for the desktop.
    put(paint(256, 256, [quenmark](QPainter& p) { edition_emblem(p, QRectF(0, 0, 256, 256), quenmark); }),
        QStringLiteral("editions/%1/icon.png").arg(QLatin1String(edition)));
    // The desktop's icon theme sizes, each drawn at its own size so small ones stay crisp.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        put(paint(size, size, [quenmark, size](QPainter& p) { edition_emblem(p, QRectF(0, 0, size, size), quenmark); }),
            QStringLiteral("editions/%1/hicolor/%2.png").arg(QLatin1String(edition)).arg(size));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork RESOURCES_DIR\n");
        return 2;
    }
    out_root = QString::fromLocal8Bit(argv[1]);
    for (int scale : {1, 2}) {
        artwork_scale = scale;
        frame_images();
        system_buttons();
        for (const picture_labels_s& l : picture_labels) {
            top_buttons(l);
            home_buttons(l);
        }
        home_defaults();
        page_images();
        edition_images("quenmark", true);
        edition_images("pellbrook", false);
    }
    // The animation plays at its one size (a movie has no high-resolution variant).
    artwork_scale = 1;
    scan_animation();
    return failures == 0 ? 0 : 1;
}
