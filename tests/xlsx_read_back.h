/*
 * The helper's unzipMember pulls one part of the archive through the external unzip program.
 * readBack parses three parts in order: shared strings, the number formats of the cell style list,
 * and then the sheet's cells, column widths and selection. SheetReadBack keeps the result in maps
 * keyed by cell reference and by column number, and its queries give defaults for anything absent.
 */
#pragma once

// Reads back what a written .xlsx holds on its first sheet, through the unzip tool and the XML itself.

#include <QProcess>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ledora::test {

// A workbook without any text has no shared strings part.
inline QByteArray unzipMember(const QString& file, const QString& member, bool required = true)
{
    QProcess unzip;
    // unzip -p writes the member to standard output; a missing member gives empty output, which
    // the XML readers then see as empty.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    // The wait is at most 30 seconds; a timeout or a nonzero exit fails the test only for required
    // members.
    const bool finished = unzip.waitForFinished(30000);
    if (required) {
        EXPECT_TRUE(finished && unzip.exitCode() == 0) << "unzip -p " << file.toStdString() << ' ' << member.toStdString();
    }
    return unzip.readAllStandardOutput();
}

struct SheetReadBack {
    struct Cell {
        QString text;
        int style = 0;
        bool number = false;
    };
    std::map<QString, Cell> cells;  // by reference, "A1"
    std::map<int, double> widths;   // by column number from 1
    QString selection;              // sqref
    std::vector<int> styleNumberFormats;  // by style index

    bool has(const QString& ref) const { return cells.count(ref) > 0; }
    QString text(const QString& ref) const
    {
        const auto found = cells.find(ref);
        return found == cells.end() ? QString() : found->second.text;
    }
    bool isNumber(const QString& ref) const
    {
        const auto found = cells.find(ref);
        return found != cells.end() && found->second.number;
    }
    // The built-in format's number, 0 for the general format.
    int numberFormat(const QString& ref) const
    {
        const auto found = cells.find(ref);
        if (found == cells.end())
            return 0;
        const auto style = static_cast<size_t>(found->second.style);
        // A style index past the list gives -1, so a style that cannot be resolved never counts as
        // general (0); a missing cell gives 0.
        return style < styleNumberFormats.size() ? styleNumberFormats[style] : -1;
    }
    bool hasTextFormat(const QString& ref) const { return has(ref) && numberFormat(ref) == 49; }  // "@"
    double width(int column) const
    {
        const auto found = widths.find(column);
        return found == widths.end() ? 0.0 : found->second;
    }
};

inline SheetReadBack readBack(const QString& file)
{
    SheetReadBack sheet;

    std::vector<QString> strings;
    QXmlStreamReader shared(unzipMember(file, QStringLiteral("xl/sharedStrings.xml"), false));
    while (!shared.atEnd()) {
        shared.readNext();
        // Each si starts a new string and every t inside it is appended, so text split into runs
        // becomes one entry.
        if (shared.isStartElement() && shared.name() == QLatin1String("si"))
            strings.emplace_back();
        else if (shared.isStartElement() && shared.name() == QLatin1String("t"))
            strings.back() += shared.readElementText();
    }

    QXmlStreamReader styles(unzipMember(file, QStringLiteral("xl/styles.xml")));
    bool inCellXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        // The name test sees both the start and the end tag of cellXfs, switching inCellXfs on and
        // off, so only xf entries inside it are counted, in order.
        if (styles.name() == QLatin1String("cellXfs"))
            inCellXfs = styles.isStartElement();
        else if (inCellXfs && styles.isStartElement() && styles.name() == QLatin1String("xf"))
            sheet.styleNumberFormats.push_back(styles.attributes().value(QLatin1String("numFmtId")).toInt());
    }

    QXmlStreamReader xml(unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("c")) {
            const QString ref = attributes.value(QLatin1String("r")).toString();
            SheetReadBack::Cell cell;
            cell.style = attributes.value(QLatin1String("s")).toInt();
            const auto type = attributes.value(QLatin1String("t"));
            const bool shared_string = type == QLatin1String("s");
            // The loop reads the cell's child elements, such as its value; a formatted empty cell
            // has none and keeps empty text, number false and its style.
            while (xml.readNextStartElement()) {
                const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // For type s the value is an index into strings, and at() throws if it is out of
                // range.
                cell.text = shared_string ? strings.at(value.toUInt()) : value;
                // A cell counts as a number when it has no type or type n.
                cell.number = type.isEmpty() || type == QLatin1String("n");
            }
            sheet.cells[ref] = cell;
        } else if (xml.name() == QLatin1String("col")) {
            const int min = attributes.value(QLatin1String("min")).toInt();
            const int max = attributes.value(QLatin1String("max")).toInt();
            // A col entry covers columns min to max, and each of them gets the same width.
            for (int column = min; column <= max; ++column)
                sheet.widths[column] = attributes.value(QLatin1String("width")).toDouble();
        } else if (xml.name() == QLatin1String("selection")) {
            sheet.selection = attributes.value(QLatin1String("sqref")).toString();
        }
    }
    // Only the sheet part is checked for XML errors.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheet;
}

} // namespace ledora::test
