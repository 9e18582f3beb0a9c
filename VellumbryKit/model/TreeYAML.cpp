/*
 * Connects Tree's two YAML methods to the separate reader and writer classes.
 */
#include "model/Tree.h"
#include "model/YAMLReader.h"
#include "model/YAMLWriter.h"

namespace vellumbry {

Tree Tree::parseYAML(std::string_view text)
{
    return YAMLReader::parse(text);
}

std::string Tree::yamlText() const
{
    return YAMLWriter::text(*this);
}

}  // namespace vellumbry
