#include <gtest/gtest.h>

#include <string>

#include <QStringEncoder>

#include "project/project_errors.h"
#include "project/project_reader.h"
#include "support/refused_documents.h"
#include "support/xml_lines.h"

namespace kalmor {
namespace {

using test::DocumentLines;

struct ReadCase {
    const char* name;
    QByteArray document;
    const char* lines;
};

QByteArray Utf16WithByteOrderMark(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

TEST(XmlDocumentTest, ReadsElementsAttributesAndTexts) {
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
        const std::optional<QString> lines = DocumentLines(c.document, &reason);
        ASSERT_TRUE(lines.has_value()) << reason.toStdString();
        EXPECT_EQ(lines->toStdString(), c.lines);
    }
}

// TextView gives what Text gives, whether a reference or a carriage return is in the element or
// only elsewhere in the document.
TEST(XmlDocumentTest, TextViewGivesWhatTextGives) {
    const TXmlDocument xml(
        QByteArray("<P><A>plain</A><B>x&amp;y</B><C>l1\r\nl2</C><D>a<![CDATA[b]]></D><E/></P>"));
    for (pugi::xml_node element = xml.Root().first_child(); element;
         element = element.next_sibling()) {
        SCOPED_TRACE(element.name());
        EXPECT_EQ(std::string(xml.TextView(element)), xml.Text(element));
    }
}

// Past the limit the document is not parsed at all; at the limit it is.
TEST(XmlDocumentTest, RefusesMoreTagsOrAttributesThanItsLimit) {
    const struct {
        QByteArray document;
        const char* refusal;  // nullptr: read
    } cases[] = {
        {"<a><b/></a>", nullptr},
        {"<a><b/><c/></a>", "the document has more than 3 tags (line 1, column 11)"},
        {"<a x=\"1\" y=\"2\" z=\"3\"/>", nullptr},
        {"<a x=\"1\" y=\"2\" z=\"3\">w=</a>",
         "the document has more than 3 attributes (line 1, column 22)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        try {
            const TXmlDocument xml(c.document, 256, 3);
            EXPECT_EQ(c.refusal, nullptr) << "read";
        } catch (const EXmlError& e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_EQ((e.Reason() + e.Where()).toStdString(), c.refusal);
        }
    }
}

// Text is looked at many bytes at a time: whatever stands where in a run of plain text, a bad
// character, a reference, "]]>" or a carriage return is found at its place.
TEST(XmlDocumentTest, FindsWhatNeedsALookAnywhereInALongText) {
    const struct {
        const char* name;
        QByteArray inserted;
        const char* reason;  // nullptr: read, the text as expected
        const char* text;    // what the inserted bytes read as
    } cases[] = {
        {"control character", "\x01", "Invalid XML character.", nullptr},
        {"byte above 7F alone", "\xC3", "Invalid XML character.", nullptr},
        {"undeclared entity", "&x;", "Entity 'x' not declared.", nullptr},
        {"end of a CDATA section", "]]>", "Sequence ']]>' not allowed in content.", nullptr},
        {"reference", "&amp;", nullptr, "&"},
        {"carriage return and line feed", "\r\n", nullptr, "\n"},
        {"two-byte character", "\xC3\xA9", nullptr, "\u00E9"},
        {"tab and line feed", "\t\n", nullptr, "\t\n"},
    };
    for (const auto& c : cases) {
        for (int before = 0; before < 48; ++before) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before));
            const QByteArray plain = QByteArray(before, 'a');
            const QByteArray document = "<P>" + plain + c.inserted + QByteArray(40, 'b') + "</P>";
            try {
                const TXmlDocument xml(document);
                ASSERT_EQ(c.reason, nullptr) << "read";
                EXPECT_EQ(XmlText(xml.Text(xml.Root())).toStdString(),
                          (QString::fromLatin1(plain) + QString::fromUtf8(c.text) +
                           QString(40, QLatin1Char('b')))
                              .toStdString());
            } catch (const EXmlError& e) {
                ASSERT_NE(c.reason, nullptr) << e.what();
                EXPECT_EQ(e.Reason().toStdString(), c.reason);
                EXPECT_EQ(e.Line(), 1);
                EXPECT_EQ(e.Column(), 3 + before);
            }
        }
    }
}

// Each refusal through the loader: the file's name, the reason and where it is.
TEST(XmlDocumentTest, TheLoaderRefusesWhatIsNotWellFormedAndTellsWhere) {
    for (const test::TRefusedDocument& c : test::RefusedDocuments()) {
        SCOPED_TRACE(c.name);
        try {
            ReadProjectDocument(c.document, QStringLiteral("f.kdp"));
            ADD_FAILURE() << "accepted";
        } catch (const EProjectFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      ProjectReadFailure(QStringLiteral("f.kdp"),
                                         QStringLiteral("%1 (line %2, column %3)")
                                             .arg(QString::fromUtf8(c.reason))
                                             .arg(c.line)
                                             .arg(c.column))
                          .toStdString());
        }
    }
}

}  // namespace
}  // namespace kalmor
