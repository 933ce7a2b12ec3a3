// SPDX-License-Identifier: MIT
// The pictures drawn at build time: the cursor files beside the executable as Qt's own ico
// reader sees them, and the icon theme's files against the window icon.
#include "appicon.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

namespace {

const QString ProgramFolder = QStringLiteral(WRENFIELD_PROGRAM_FOLDER);
const QString ThemeFolder = QStringLiteral(WRENFIELD_ICON_THEME_DIR);
const QString IconName = QStringLiteral(WRENFIELD_APP_ID);

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// The mean difference per channel, premultiplied, of two pictures of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * first.width() * first.height());
}

} // namespace

class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void cursorFilesReadWithQtsIcoReader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind"); // 1 icon, 2 cursor: the header's type word
        QTest::newRow("hand cursor") << "HAND-M.CUR" << 2;
        QTest::newRow("drag icon") << "drag.ico" << 1;
    }

    void cursorFilesReadWithQtsIcoReader()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const QString path = ProgramFolder + QLatin1Char('/') + name;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 22);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 2), kind);

        QImageReader reader(path, "ico");
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(image.hasAlphaChannel());
        // A drawing on a transparent ground, neither empty nor a filled square.
        const int opaque = opaquePixels(image);
        QVERIFY2(opaque > 60 && opaque < 32 * 32 / 2, qPrintable(QString::number(opaque)));
    }

    // The hotspot is in the cursor's directory entry (bytes 10 to 13), where Qt's reader does
    // not look; the window builds its cursor from it. It must sit on the tip of the finger:
    // an opaque pixel with nothing opaque above it.
    void handCursorPointsWithTheFingertip()
    {
        QFile file(ProgramFolder + QStringLiteral("/HAND-M.CUR"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const int x = qFromLittleEndian<quint16>(bytes.constData() + 10);
        const int y = qFromLittleEndian<quint16>(bytes.constData() + 12);
        QImageReader reader(file.fileName(), "ico");
        const QImage image = reader.read();
        QVERIFY(QRect(0, 0, 32, 32).contains(x, y));
        QVERIFY2(qAlpha(image.pixel(x, y)) > 128, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        for (int above = 0; above < y; ++above)
            QCOMPARE(qAlpha(image.pixel(x, above)), 0);
        int topmost = 32;
        for (int row = 0; row < 32 && topmost == 32; ++row)
            for (int column = 0; column < 32; ++column)
                if (qAlpha(image.pixel(column, row)) > 128)
                    topmost = row;
        QCOMPARE(y, topmost);
    }

    void themePngsAreTheWindowIcon_data()
    {
        QTest::addColumn<int>("size");
        // The sizes the desktops look for in the hicolor theme.
        for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
            QTest::addRow("%d", size) << size;
    }

    void themePngsAreTheWindowIcon()
    {
        QFETCH(int, size);
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(ThemeFolder).arg(size).arg(IconName);
        QImage png(path, "PNG");
        QVERIFY2(!png.isNull(), qPrintable(path));
        QCOMPARE(png.size(), QSize(size, size));
        const QImage window = applicationIcon().pixmap(size, size).toImage();
        QCOMPARE(window.size(), QSize(size, size));
        QCOMPARE(meanDifference(png, window), 0.0);
    }

    // The SVG is written from the same description as the painted icon; a renderer of its own
    // must draw the same picture (antialiasing aside).
    void scalableIconDrawsTheSamePicture()
    {
        const QString path = QStringLiteral("%1/scalable/apps/%2.svg").arg(ThemeFolder, IconName);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        if (renderer.isEmpty())
            QSKIP("rsvg-convert (librsvg2-bin) is not installed");
        QTemporaryDir dir;
        const QString rendered = dir.filePath(QStringLiteral("icon.png"));
        QCOMPARE(QProcess::execute(renderer,
                     { QStringLiteral("-w"), QStringLiteral("128"), QStringLiteral("-h"),
                         QStringLiteral("128"), QStringLiteral("-o"), rendered, path }),
            0);
        const QImage svg(rendered, "PNG");
        QCOMPARE(svg.size(), QSize(128, 128));
        const double difference = meanDifference(svg, applicationIconImage(128));
        QVERIFY2(difference < 0.5, qPrintable(QString::number(difference)));
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
