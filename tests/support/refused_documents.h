/*
 * A table of malformed XML documents, each paired with the exact message and position the readers
 * must report. RefusedDocuments builds a new vector on each call. A test goes through the entries
 * and compares the message text and the line and column exactly. The cases cover truncation,
 * structure, entities, character references, raw byte encodings, names, declarations and a
 * document type declaration.
 */
#pragma once

// XML documents the project reader refuses, with the reason and the place it gives: the loader
// and the simulator's project reader are held to the same table.

#include <vector>

#include <QByteArray>

namespace kalmor::test {

struct TRefusedDocument {
    // A readable label for the case, for use in test output.
    const char* name;
    // Raw bytes rather than text, so entries can hold byte sequences that are not valid UTF-8,
    // such as "\xC3\x28" or "\xC0\xAF".
    QByteArray document;
    // Compared as exact text. Most messages end in a full stop, but the encoding and document type
    // messages do not.
    const char* reason;
    qint64 line;
    // The number of characters read on that line before the error, with 0 meaning its start. In
    // "<P/>x" the four characters of "<P/>" come before the stray x, giving 4, and "<!-- x -->"
    // gives 10, its full length.
    qint64 column;
};

// The entries share nothing, so a test may change the vector it gets without affecting later
// calls.
inline std::vector<TRefusedDocument> RefusedDocuments() {
    // Several cases differ only in what follows the root or a blank. For example, a lone '<' after
    // the root is extra content, while after blanks alone it is a premature end.
    return {
        {"empty", "", "Premature end of document.", 1, 0},
        {"only a comment", "<!-- x -->", "Premature end of document.", 1, 10},
        {"unclosed", "<P><N>", "Premature end of document.", 1, 6},
        {"mismatch", "<P>\n  <N>\n</P>", "Opening and ending tag mismatch.", 3, 4},
        {"second root", "<P/><P/>", "Extra content at end of document.", 1, 4},
        {"text after the root", "<P/>x", "Extra content at end of document.", 1, 4},
        {"a '<' ending the document behind the root", "<P/>\n<",
         "Extra content at end of document.", 2, 0},
        {"a '<' ending the document behind blanks", " <", "Premature end of document.", 1, 2},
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
        {"a declaration's name in another case", "<?xmL version=\"1.0\"?><P/>",
         "XML declaration not at start of document.", 1, 5},
        {"instruction target with a colon", "<P><?a:b x?></P>",
         "Invalid processing instruction name.", 1, 6},
        {"unsupported version", "<?xml version=\"2.0\"?><P/>", "Unsupported XML version.", 1, 19},
        {"a byte order mark and a declaration that disagree",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><P/>",
         "Encountered incorrectly encoded content.", 1, 44},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI-9\"?><P/>",
         "Encoding KOI-9 is unsupported", 1, 38},
        {"an encoding name that is not one", "<?xml version=\"1.0\" encoding=\"-UTF-8\"?><P/>",
         "Encoding -UTF-8 is unsupported", 1, 39},
        {"document type declaration", "<!DOCTYPE P>\n<P/>",
         "a document type declaration is not allowed", 1, 0},
        {"CDATA outside the root", "<![CDATA[x]]><P/>", "Start tag expected.", 1, 0},
    };
}

}  // namespace kalmor::test
