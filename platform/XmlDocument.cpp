#include "platform/XmlDocument.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <QString>
#include <climits>

#include "platform/Cp936.h"

namespace {

// Labels web browsers read with the GB18030 decoder. libxml2's own gb2312
// decoder rejects a whole document over one GBK-only character and maps
// A1A4 to U+30FB instead of U+00B7.
constexpr const char* kGbLabels[] = {"gb2312",      "gbk",     "cp936",     "ms936",
                                     "windows-936", "x-gbk",   "gb_2312",   "gb_2312-80",
                                     "csgb2312",    "chinese", "iso-ir-58", "csiso58gb231280"};
constexpr char kGbDecoder[] = "GB18030";

void prepareLibrary() {
    static const bool ready = [] {
        xmlInitParser();
        for (const char* label : kGbLabels) xmlAddEncodingAlias(kGbDecoder, label);
        return true;
    }();
    (void)ready;
}

// Bodies come from the network: no network access, no DTD loading, no entity
// substitution, no lifted size limits; errors stay quiet.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void ignoreError(void*, xmlErrorPtr) {}
void ignoreMessage(void*, const char*, ...) {}

// Encoding errors go to the thread's generic handler, not to the parse's
// own; while a body is parsed that handler stays quiet.
class TQuietErrors {
public:
    TQuietErrors() : FFunc(xmlGenericError), FContext(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    }
    ~TQuietErrors() { xmlSetGenericErrorFunc(FContext, FFunc); }

private:
    xmlGenericErrorFunc FFunc;
    void* FContext;
};

struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr value = nullptr;
    ~XPathResult() {
        if (value) xmlXPathFreeObject(value);
        if (context) xmlXPathFreeContext(context);
    }
    // The node set, or nothing when the path did not yield one.
    const xmlNodeSet* nodes() const {
        return value && value->type == XPATH_NODESET ? value->nodesetval : nullptr;
    }
};

void evaluate(xmlDocPtr doc, const std::string& path, XPathResult& result) {
    const QByteArray utf8 = Cp936::ToUnicode(path).toUtf8();
    result.context = xmlXPathNewContext(doc);
    if (!result.context) return;
    result.context->node = reinterpret_cast<xmlNodePtr>(doc);
    result.context->error = ignoreError;
    result.value = xmlXPathEval(reinterpret_cast<const xmlChar*>(utf8.constData()), result.context);
}

// Namespace nodes in a node set are copies that die with the set; they carry
// nothing the program reads, so they count as none.
xmlNodePtr nodeAt(const xmlNodeSet& set, int index) {
    xmlNodePtr node = set.nodeTab[index];
    return node && node->type != XML_NAMESPACE_DECL ? node : nullptr;
}

}  // namespace

std::optional<std::string> TXmlNode::Attribute(const char* Name) const {
    if (!FNode || FNode->type != XML_ELEMENT_NODE) return std::nullopt;
    xmlChar* value = xmlGetNoNsProp(FNode, reinterpret_cast<const xmlChar*>(Name));
    if (!value) return std::nullopt;
    std::string text = Cp936::FromUnicode(QString::fromUtf8(reinterpret_cast<const char*>(value)));
    xmlFree(value);
    return text;
}

std::unique_ptr<TXmlDocument> TXmlDocument::Parse(std::string_view Body) {
    prepareLibrary();
    xmlDocPtr doc = nullptr;
    const TQuietErrors quiet;
    if (Body.size() <= static_cast<size_t>(INT_MAX))
        doc = xmlReadMemory(Body.data(), static_cast<int>(Body.size()), nullptr, nullptr,
                            kParseOptions);
    // Whatever is not XML still gives a document, one without elements.
    if (!doc) doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc) return nullptr;
    return std::unique_ptr<TXmlDocument>(new TXmlDocument(doc));
}

TXmlDocument::~TXmlDocument() {
    xmlFreeDoc(FDoc);
}

TXmlNode TXmlDocument::SelectSingleNode(const std::string& Path) const {
    XPathResult result;
    evaluate(FDoc, Path, result);
    const xmlNodeSet* set = result.nodes();
    if (!set || set->nodeNr == 0) return TXmlNode();
    return TXmlNode(nodeAt(*set, 0));
}

std::optional<std::vector<TXmlNode>> TXmlDocument::SelectNodes(const std::string& Path) const {
    XPathResult result;
    evaluate(FDoc, Path, result);
    if (!result.value || result.value->type != XPATH_NODESET) return std::nullopt;
    std::vector<TXmlNode> nodes;
    if (const xmlNodeSet* set = result.nodes()) {
        nodes.reserve(static_cast<size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) nodes.push_back(TXmlNode(nodeAt(*set, i)));
    }
    return nodes;
}

std::string TXmlDocument::Encoding() const {
    if (!FDoc->encoding) return std::string();
    const char* declared = reinterpret_cast<const char*>(FDoc->encoding);
    const char* alias = xmlGetEncodingAlias(declared);
    return alias ? std::string(alias) : std::string(declared);
}
