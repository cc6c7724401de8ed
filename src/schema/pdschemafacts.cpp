/*
 * Extracts from a document's built-in main schema the currency codes, the names of the elements
 * that hold them, and the children of each variant row with their dictionaries. readSchemaFacts
 * does the parsing with pugixml, schemaFacts keeps its first result for the life of the process,
 * and schemaRequiresChild looks things up in that result. If the schema is unknown, fails its
 * digest check or does not parse, the facts stay empty and loaded stays false.
 */
#include "pdschemafacts.h"

#include "core/documentstructure.h"
#include "schema/officialschemas.h"

#include <cstring>
#include <pugixml.hpp>

namespace tabulo::schema {

namespace {

// A type written as tns:TKodWaluty becomes TKodWaluty; a name without a colon is returned whole.
QByteArray localName(const char* qualified)
{
    const char* colon = std::strchr(qualified, ':');
    return QByteArray(colon ? colon + 1 : qualified);
}

// A null node is fine here: pugixml gives it no children, so the result is empty. The xsd: prefix
// is matched as plain text, because pugixml does not resolve namespaces.
std::vector<SchemaValue> enumeration(pugi::xml_node simpleType)
{
    std::vector<SchemaValue> out;
    for (pugi::xml_node r = simpleType.child("xsd:restriction"); r; r = r.next_sibling("xsd:restriction"))
        for (pugi::xml_node e = r.child("xsd:enumeration"); e; e = e.next_sibling("xsd:enumeration"))
            out.push_back({QByteArray(e.attribute("value").value()),
                           QString::fromUtf8(e.child("xsd:annotation").child("xsd:documentation").child_value()).simplified()});
    return out;
}

QSet<QByteArray> valueSet(const std::vector<SchemaValue>& values)
{
    QSet<QByteArray> out;
    for (const SchemaValue& v : values)
        out.insert(v.value);
    return out;
}

} // namespace

SchemaFacts readSchemaFacts(const DocumentSpec& document)
{
    SchemaFacts facts;
    // The first namespace of the document selects its schema, so the list must not be empty.
    const schema::OfficialDocument* official = schema::officialDocumentOf(QString::fromUtf8(document.namespaces.front().uri));
    if (!official)
        return facts;
    const QByteArray bytes = official->mainSchema().builtInBytes();
    pugi::xml_document xsd;
    if (bytes.isEmpty() || !xsd.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())))
        return facts;
    // Holds only named simple types directly under the root. The nodes are handles into xsd and
    // die with it, so everything put into facts is copied.
    QHash<QByteArray, pugi::xml_node> types;
    for (pugi::xml_node t : xsd.document_element().children("xsd:simpleType"))
        types.insert(QByteArray(t.attribute("name").value()), t);
    const QByteArray currencyType = "TKodWaluty";
    facts.currencies = valueSet(enumeration(types.value(currencyType)));
    for (const pugi::xpath_node& n : xsd.select_nodes("//xsd:element[@type]"))
        if (localName(n.node().attribute("type").value()) == currencyType)
            facts.currencyElements.insert(QByteArray(n.node().attribute("name").value()));
    // The children a variant row adds to its base type, with their dictionaries.
    for (const SectionSpec& s : document.sections) {
        if (!*s.rowVariant)
            continue;
        const QByteArray stem(s.rowElement);
        for (const pugi::xpath_node& n : xsd.select_nodes("//xsd:element[@name]")) {
            const QByteArray name(n.node().attribute("name").value());
            // With a stem of ZOiS, ZOiS7 passes while ZOiS itself is skipped, being the base row
            // and not a variant.
            if (!name.startsWith(stem) || name.size() == stem.size())
                continue;
            auto& children = facts.rowChildren[name];
            for (const pugi::xpath_node& c : n.node().select_nodes(".//xsd:element[@name]")) {
                SchemaFacts::Child child;
                // A missing minOccurs counts as 1, the XML Schema default, so only an explicit 0
                // makes the child optional.
                child.required = std::strcmp(c.node().attribute("minOccurs").as_string("1"), "0") != 0;
                // A type missing from the map, such as a built-in xsd: type, yields a null node
                // and so an empty dictionary.
                child.values = enumeration(types.value(localName(c.node().attribute("type").value())));
                child.dictionary = valueSet(child.values);
                children.insert(QByteArray(c.node().attribute("name").value()), child);
            }
        }
    }
    facts.loaded = !facts.currencies.isEmpty();
    return facts;
}

const SchemaFacts& schemaFacts(const DocumentSpec& document)
{
    // The argument matters on the first call only; later calls get the same facts whatever
    // document they pass.
    static const SchemaFacts facts = readSchemaFacts(document);
    return facts;
}

bool schemaRequiresChild(const DocumentSpec& document, const QString& row, const char* child)
{
    const SchemaFacts& facts = schemaFacts(document);
    const auto children = facts.rowChildren.constFind(row.toUtf8());
    if (children == facts.rowChildren.cend())
        return false;
    const auto c = children->constFind(QByteArray(child));
    return c != children->cend() && c->required;
}

} // namespace tabulo::schema
