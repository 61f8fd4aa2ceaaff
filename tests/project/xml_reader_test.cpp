#include <gtest/gtest.h>

#include <QStringEncoder>

#include "project/xml_reader.h"
#include "support/xml_tokens.h"

namespace kalmor {
namespace {

using test::OwnReaderLines;
using test::QtReaderLines;

struct ReadCase {
    const char* name;
    QByteArray document;
    const char* lines;  // what both readers must give
};

QByteArray Utf16WithByteOrderMark(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

TEST(XmlReaderTest, ReadsWhatQtReadsTheSameWay) {
    const ReadCase cases[] = {
        {"declaration, comments and instructions around and inside",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->\n<?pi x?>"
         "<P><!-- inner --><?pi y?><N>a<!-- split -->b</N></P>\n<!-- after -->\n",
         "S P\nS N\nT ab\nE N\nE P\n"},
        {"references, CDATA and line ends",
         "<P>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#xE9;&#x1F600;<![CDATA[<&]]>\r\nx\ry</P>",
         "S P\nT <>&'\"AB\u00E9\U0001F600<&\\nx\\ny\nE P\n"},
        {"attributes: both quotes, blanks normalised, references kept",
         "<P a='1' b=\"x\ty\nz\" c=\"&#10;&#13;&#9;\" d = \"&lt;&quot;\"/>",
         "S P\nA a=1\nA b=x y z\nA c=\\n\\r\\t\nA d=<\"\nE P\n"},
        {"carriage return and line feed in an attribute as one blank", "<P a=\"x\r\ny\"/>",
         "S P\nA a=x y\nE P\n"},
        {"empty elements and blanks in end tags", "<P><A/><B></B ><C\n/></P >",
         "S P\nS A\nE A\nS B\nE B\nS C\nE C\nE P\n"},
        {"Latin-1 letters in names, with prefixes, digits, dots and dashes",
         "<Projekt_\u00E4 x:y.z-1=\"v\"><\u00E9l\u00E9ment/></Projekt_\u00E4>",
         "S Projekt_\u00E4\nA x:y.z-1=v\nS \u00E9l\u00E9ment\nE \u00E9l\u00E9ment\nE "
         "Projekt_\u00E4\n"},
        {"UTF-8 byte order mark, and U+FEFF starting texts as a character",
         "\xEF\xBB\xBF<P a=\"\xEF\xBB\xBF\"><N>\xEF\xBB\xBF\xEF\xBB\xBFx</N></P>",
         "S P\nA a=\uFEFF\nS N\nT \uFEFF\uFEFFx\nE N\nE P\n"},
        {"UTF-16 with a byte order mark",
         Utf16WithByteOrderMark(
             QStringLiteral("<?xml version=\"1.0\"?><P a=\"\u20AC\">\u00FC</P>")),
         "S P\nA a=\u20AC\nT \u00FC\nE P\n"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><P>\xE9\xFC</P>",
         "S P\nT \u00E9\u00FC\nE P\n"},
        {"a lone bracket and closing brackets apart", "<P>a]b]]c&gt;]]&gt;</P>",
         "S P\nT a]b]]c>]]>\nE P\n"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        const std::optional<QString> own = OwnReaderLines(c.document, &reason);
        ASSERT_TRUE(own.has_value()) << reason.toStdString();
        EXPECT_EQ(own->toStdString(), c.lines);
        EXPECT_EQ(QtReaderLines(c.document).value_or(QStringLiteral("refused")).toStdString(),
                  own->toStdString());
    }
}

struct RefuseCase {
    const char* name;
    QByteArray document;
    const char* reason;
    qint64 line;
    qint64 column;
};

TEST(XmlReaderTest, RefusesWhatIsNotWellFormedAndTellsWhere) {
    const RefuseCase cases[] = {
        {"empty", "", "Premature end of document.", 1, 0},
        {"only a comment", "<!-- x -->", "Premature end of document.", 1, 10},
        {"unclosed", "<P><N>", "Premature end of document.", 1, 6},
        {"mismatch", "<P>\n  <N>\n</P>", "Opening and ending tag mismatch.", 3, 4},
        {"second root", "<P/><P/>", "Extra content at end of document.", 1, 4},
        {"text after the root", "<P/>x", "Extra content at end of document.", 1, 4},
        {"text before the root", "x<P/>", "Start tag expected.", 1, 0},
        {"end tag first", "</P>", "Start tag expected.", 1, 0},
        {"undeclared entity", "<P>&ext;</P>", "Entity 'ext' not declared.", 1, 3},
        {"reference without its end", "<P>a & b</P>", "Invalid entity reference.", 1, 5},
        {"reference to NUL", "<P>&#0;</P>", "Invalid character reference.", 1, 3},
        {"reference to a surrogate", "<P a=\"&#xD800;\"/>", "Invalid character reference.", 1, 6},
        {"reference beyond Unicode", "<P>&#x110000;</P>", "Invalid character reference.", 1, 3},
        {"control character", "<P>a\x01</P>", "Invalid XML character.", 1, 4},
        {"broken UTF-8", "<P>\xC3\x28</P>", "Invalid XML character.", 1, 3},
        {"UTF-8 of a surrogate", "<P>\xED\xA0\x80</P>", "Invalid XML character.", 1, 3},
        {"overlong UTF-8", "<P>\xC0\xAF</P>", "Invalid XML character.", 1, 3},
        {"U+FFFE", "<P>\xEF\xBF\xBE</P>", "Invalid XML character.", 1, 3},
        {"CDATA end in text", "<P>a]]>b</P>", "Sequence ']]>' not allowed in content.", 1, 4},
        {"two dashes in a comment", "<P><!-- a -- b --></P>", "Invalid comment.", 1, 10},
        {"duplicate attribute", "<P a=\"1\" a=\"2\"/>", "Attribute 'a' redefined.", 1, 9},
        {"'<' in an attribute", "<P a=\"<\"/>", "'<' is not allowed in attribute values.", 1, 6},
        {"attribute without quotes", "<P a=1/>", "Expected '\"' or '''.", 1, 5},
        {"attributes without a blank between", "<P a=\"1\"b=\"2\"/>", "Expected '>' or '/>'.", 1,
         8},
        {"name starting with a digit", "<1P/>", "Invalid XML name.", 1, 1},
        {"name starting with a colon", "<:P/>", "Invalid XML name.", 1, 1},
        {"name with two colons", "<a:b:c/>", "Expected '>' or '/>'.", 1, 4},
        {"name in another script", "<P\xCE\xB1/>", "Expected '>' or '/>'.", 1, 2},
        {"local name starting with a dash", "<a:-b/>", "Invalid XML name.", 1, 3},
        {"declaration not at the start", "\n<?xml version=\"1.0\"?><P/>",
         "XML declaration not at start of document.", 2, 5},
        {"instruction target with a colon", "<P><?a:b x?></P>",
         "Invalid processing instruction name.", 1, 6},
        {"unsupported version", "<?xml version=\"2.0\"?><P/>", "Unsupported XML version.", 1, 19},
        {"a byte order mark and a declaration that disagree",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><P/>",
         "Encountered incorrectly encoded content.", 1, 44},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI-9\"?><P/>",
         "Encoding KOI-9 is unsupported", 1, 38},
        {"document type declaration", "<!DOCTYPE P>\n<P/>",
         "a document type declaration is not allowed", 1, 0},
        {"CDATA outside the root", "<![CDATA[x]]><P/>", "Start tag expected.", 1, 0},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlReader xml(c.document);
        try {
            while (xml.Next() != TXmlToken::xtEndDocument) {
            }
            ADD_FAILURE() << "accepted";
        } catch (const EXmlError& e) {
            EXPECT_EQ(e.Reason(), QString::fromUtf8(c.reason));
            EXPECT_EQ(xml.Position(e.Offset()), std::make_pair(c.line, c.column));
        }
    }
}

}  // namespace
}  // namespace kalmor
