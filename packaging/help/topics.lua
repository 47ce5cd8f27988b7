-- A pandoc filter for the pages of the help file. It gives each topic of a
-- page an anchor and lists it, one line each, in the file that the metadata
-- field zelk-topics names:
--   toc<TAB>LEVEL<TAB>TITLE<TAB>LOCAL    a heading, for the table of contents
--   index<TAB>KEYWORD<TAB>LOCAL          an entry of the index
-- Topics: the page's headings; each heading that names a Lua function
-- (`mmf.Object.GetX(id)`, anchor "mmf.Object.GetX"); each row of a table of
-- conditions, actions or expressions (anchor "action-run-string").
-- Links to the other pages of the help are rewritten to their HTML files.

local page          -- the page's file in the help, "reference.html"
local lines = {}
local used = {}     -- anchors already given on this page

local pages = {
  ["reference.md"] = "reference.html",
  ["lua-api.md"] = "lua-api.html",
  ["values.md"] = "values.html",
  ["behaviours.md"] = "behaviours.html",
}

local function stringify(x) return pandoc.utils.stringify(x) end

-- The lines are read back as CMake lists, which ';' would split.
local function clean(text) return (text:gsub("[\t\r\n]", " "):gsub(";", ",")) end

local function slug(text)
  return (text:lower():gsub("[^%w_.$]+", "-"):gsub("^%-+", ""):gsub("%-+$", ""))
end

-- An anchor not yet used on the page.
local function unique(id)
  local candidate, n = id, 1
  while used[candidate] do
    n = n + 1
    candidate = id .. "-" .. n
  end
  used[candidate] = true
  return candidate
end

local function toc(level, title, id)
  lines[#lines + 1] = table.concat({ "toc", level, clean(title), page .. (id and "#" .. id or "") }, "\t")
end

local function index(keyword, id)
  if keyword:find(";") then error("an index keyword cannot hold ';': " .. keyword) end
  lines[#lines + 1] = table.concat({ "index", clean(keyword), page .. "#" .. id }, "\t")
end

-- The Lua function that a heading names by its first code span, or nil.
local function function_name(header)
  local first = header.content[1]
  if first and first.t == "Code" then return first.text:match("^([%a_][%w_.]*)%(") end
end

-- A row of the reference: its keywords and anchor. Conditions and actions
-- are written in a sheet as their menu item, expressions by their name; an
-- expression is also found under its menu item.
local function row_topic(kind, header_texts, cells)
  local column = {}
  for k, title in ipairs(header_texts) do column[title] = stringify(cells[k].contents) end
  local menu, written = column["Menu"] or "", column["In a sheet"] or ""
  local item = menu:match("([^>]+)$")
  item = item and item:gsub("^%s+", ""):gsub("%s+$", "") or ""
  if item == "(no menu item)" then item = "" end
  local keywords = {}
  if kind == "expression" then
    local name = written:match("^([^%(]+)%(")
    if name then keywords[#keywords + 1] = name end
    if item ~= "" and item ~= name then keywords[#keywords + 1] = item end
  elseif item ~= "" then
    keywords[#keywords + 1] = item
  end
  if #keywords == 0 then keywords[1] = column["Display text"] or written end
  return keywords
end

local kinds = { Conditions = "condition", Actions = "action", Expressions = "expression" }

local function mark_rows(tbl, kind)
  local header_texts = {}
  for k, cell in ipairs(tbl.head.rows[1].cells) do header_texts[k] = stringify(cell.contents) end
  if not header_texts[2] or header_texts[2] ~= "In a sheet" then return end
  for _, body in ipairs(tbl.bodies) do
    for _, row in ipairs(body.body) do
      local keywords = row_topic(kind, header_texts, row.cells)
      local id = unique(kind .. "-" .. slug(keywords[1]))
      for _, keyword in ipairs(keywords) do index(keyword, id) end
      local first = row.cells[1].contents
      local anchor = pandoc.Span({}, pandoc.Attr(id))
      if first[1] and first[1].t == "Plain" then
        table.insert(first[1].content, 1, anchor)
      else
        table.insert(first, 1, pandoc.Plain({ anchor }))
      end
    end
  end
end

local function link(l)
  if l.target:match("^%a+:") or l.target:match("^#") then return nil end
  local file, fragment = l.target:match("^([^#]*)(.*)$")
  local page_file = pages[file:match("([^/]*)$")]
  if page_file then
    l.target = page_file .. fragment
    return l
  end
  return l.content  -- a file outside the help: keep the words only
end

function Pandoc(doc)
  page = stringify(doc.meta["zelk-page"])
  local out = stringify(doc.meta["zelk-topics"])
  local section
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" then
      local name = function_name(block)
      if name then
        block.identifier = unique(name)
        index(name, block.identifier)
      else
        block.identifier = unique(block.identifier ~= "" and block.identifier or slug(stringify(block)))
        if block.level == 1 then
          doc.meta.pagetitle = stringify(block)
          toc(1, stringify(block))
        elseif block.level <= 3 then
          toc(block.level, stringify(block), block.identifier)
        end
      end
      if block.level == 2 then section = kinds[stringify(block)] end
    elseif block.t == "Table" and section then
      mark_rows(block, section)
    end
  end
  doc = doc:walk({ Link = link })
  local file = assert(io.open(out, "w"))
  file:write(table.concat(lines, "\n"), #lines > 0 and "\n" or "")
  file:close()
  return doc
end
