#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// One node of a TXmlDocument, valid while its document lives; a default one is none.
class TXmlNode {
public:
    TXmlNode() = default;

    explicit operator bool() const { return FNode != nullptr; }

    // The value of the attribute with exactly this name (and no namespace) as
    // code page 936 text; nothing when the node is not an element or lacks it.
    std::optional<std::string> Attribute(const char* Name) const;

private:
    friend class TXmlDocument;
    explicit TXmlNode(_xmlNode* node) : FNode(node) {}

    _xmlNode* FNode = nullptr;
};

// A document parsed from bytes that came over the network. Parsing never
// touches the network, loads no DTD and expands no external entity. The
// encoding declaration is honoured; the GB family (gb2312, gbk, cp936,
// gb18030 ...) is read with the GB18030 decoder, as web browsers read it.
class TXmlDocument {
public:
    // Bytes that are not well-formed XML give a document without elements;
    // nothing comes back only when the library cannot make a document at all.
    static std::unique_ptr<TXmlDocument> Parse(std::string_view Body);

    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Paths are XPath in code page 936 text, evaluated from the document node.
    // The first node Path selects; none when it selects nothing or is no valid path.
    TXmlNode SelectSingleNode(const std::string& Path) const;
    // Every node Path selects, in document order; nothing when the path is not
    // valid or does not yield a node set.
    std::optional<std::vector<TXmlNode>> SelectNodes(const std::string& Path) const;

    // The name of the decoder the document's text was read with ("GB18030" for
    // the GB family); empty when the document declared no encoding.
    std::string Encoding() const;

private:
    explicit TXmlDocument(_xmlDoc* doc) : FDoc(doc) {}

    _xmlDoc* FDoc;
};
