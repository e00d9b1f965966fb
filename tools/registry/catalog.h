// The ToolCatalog meta-tool: virtual tools for step-by-step discovery and a bridge that calls any eligible tool.
//
// Runs on the caller's thread without locks; the request document is never changed (the bridged call runs on a
// request document of its own).
#pragma once

#include <cstdint>
#include <string>

// A new answer document for a catalog name ("ToolCatalog.ListCategories", ".ListTools", ".GetToolSchema",
// ".CallTool", "list_tools", "list.<category>"), 0 for any other name.
int32_t INT_HandleToolCatalog(const std::string& name, int32_t doc);
int32_t INT_BuildCatalogCategoriesDoc();
int32_t INT_BuildCatalogToolsDoc(const std::string& category, int32_t includeSchema, const std::string& pattern);
int32_t INT_BuildCatalogToolSchemaDoc(int32_t index);
std::string INT_ResolveCatalogCategory(const std::string& category);
int32_t INT_ResolveCallableToolIndex(const std::string& name);
int32_t INT_ReadIncludeSchemaFlag(int32_t doc);
