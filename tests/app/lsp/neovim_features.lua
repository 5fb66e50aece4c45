-- The language server's editor features through Neovim 0.7's own client, on the sample script
-- opened as cp932: the hover's text, a quick fix applied as the client applies it, signature help,
-- highlights, references, workspace symbols, inlay hints, semantic tokens and folding ranges.
-- Each result is one line "name value" in $OUT; the shell test reads them.
local program, game, out = os.getenv('PELLOMIR'), os.getenv('GAME'), os.getenv('OUT')
local lines = {}
local function say(name, value) table.insert(lines, name .. ' ' .. tostring(value)) end
local function finish()
  local file = io.open(out, 'w')
  file:write(table.concat(lines, '\n') .. '\n')
  file:close()
  vim.cmd('qall!')
end

vim.o.fileencodings = 'ucs-bom,utf-8,cp932'
vim.cmd('cd ' .. vim.fn.fnameescape(game))
vim.cmd('edit ' .. vim.fn.fnameescape(game .. '/script.txt'))
local buf = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buf)

local published = 0
local client = vim.lsp.start_client({
  cmd = {program, 'lsp', '--game-dir', game},
  root_dir = game,
  name = 'pellomir',
  flags = {debounce_text_changes = 0},
  capabilities = vim.tbl_extend('force', vim.lsp.protocol.make_client_capabilities(),
                                {offsetEncoding = {'utf-8', 'utf-16'}}),
  on_init = function(c, result)
    if result.offsetEncoding then c.offset_encoding = result.offsetEncoding end
  end,
  handlers = {
    ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
      published = published + 1
      vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
    end,
  },
})
vim.lsp.buf_attach_client(buf, client)
local function wait(what, test)
  local ok = vim.wait(30000, test, 50)
  if not ok then say('timeout', what) end
  return ok
end
local function request(method, params)
  local answer = vim.lsp.buf_request_sync(buf, method, params, 30000)
  for _, response in pairs(answer or {}) do
    if response.result ~= nil then return response.result end
  end
  return nil
end
local function at(line, character)
  return {textDocument = {uri = uri}, position = {line = line, character = character}}
end
local function lines_of(first, last)
  return {textDocument = {uri = uri}, range = {start = {line = first, character = 0}, ['end'] = {line = last, character = 0}}}
end
local function find_line(text)
  for i, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
    if line == text then return i - 1 end
  end
  return -1
end

if not wait('open', function() return published >= 1 end) then return finish() end
local offset_encoding = vim.lsp.get_client_by_id(client).offset_encoding

-- The hover of a dialogue line too long for the window: its lines written out, the cut marked.
local before = published
vim.api.nvim_buf_set_lines(buf, 7, 7, false, {'2,3,ドヴィク,一</n>二</n>三</n>四</n>五</n>六'})
wait('long', function() return published > before end)
local hover = request('textDocument/hover', at(7, 0))
local text = hover and hover.contents.value or ''
say('hover_shown_line', text:find('  4 │ 四', 1, true) ~= nil)
say('hover_cut_line', text:find('  5 ┆ 五', 1, true) ~= nil)
say('hover_hidden_line', text:find('  6 ✗ 六', 1, true) ~= nil)

-- A full-width comma mended by its quick fix, applied as the client applies a code action's edit.
before = published
vim.api.nvim_buf_set_lines(buf, 7, 8, false, {'２，３，ドヴィク，全角の行'})
wait('fullwidth', function() return published > before end)
say('fullwidth_warnings', #vim.diagnostic.get(buf, {lnum = 7}))
local actions = request('textDocument/codeAction', {textDocument = {uri = uri},
  range = {start = {line = 7, character = 0}, ['end'] = {line = 7, character = 0}},
  context = {diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buf, 7)}}) or {}
local fix
for _, action in ipairs(actions) do
  if action.kind == 'quickfix' and fix == nil then fix = action end
end
say('quickfix_title', fix and fix.title or 'none')
say('quickfix_diagnostics', fix and #fix.diagnostics or 0)
if fix then
  before = published
  vim.lsp.util.apply_workspace_edit(fix.edit, offset_encoding)
  wait('quickfix', function() return published > before end)
end
say('mended_line', vim.api.nvim_buf_get_lines(buf, 7, 8, false)[1])
say('mended_warnings', #vim.diagnostic.get(buf, {lnum = 7}))
local kinds = {}
for _, action in ipairs(request('textDocument/codeAction', {textDocument = {uri = uri},
    range = {start = {line = 7, character = 0}, ['end'] = {line = 7, character = 0}},
    context = {diagnostics = {}}}) or {}) do
  table.insert(kinds, action.kind)
end
say('scene_action_kinds', table.concat(kinds, ','))

-- Signature help in a background line's X.
local background = find_line('bg,100,4800,1920')
local help = request('textDocument/signatureHelp', at(background, 8))
say('signature', help and (help.signatures[1].label .. ':' .. help.activeParameter) or 'none')

-- Highlights of Ferro (character 0), references of his name, workspace symbols of the acts.
local ferro = 0
for _, line in ipairs(vim.api.nvim_buf_get_lines(buf, 0, -1, false)) do
  if line:match('^0,') then ferro = ferro + 1 end
end
local first_ferro = find_line('0,0,フェロ,やっと着いた。ここが川辺の村か。')
say('highlights', #(request('textDocument/documentHighlight', at(first_ferro, 0)) or {}) .. '/' .. ferro)
local references = request('textDocument/references', vim.tbl_extend('force', at(first_ferro, 5),
                                                                    {context = {includeDeclaration = true}})) or {}
say('references', #references .. '/' .. ferro)
local acts = {}
for _, symbol in ipairs(request('workspace/symbol', {query = '幕'}) or {}) do table.insert(acts, symbol.name) end
table.sort(acts)
say('acts', table.concat(acts, '|'))

-- What Neovim 0.7 does not show but asks for all the same: hints, tokens, folds.
local hints = {}
for _, hint in ipairs(request('textDocument/inlayHint', lines_of(0, 60)) or {}) do
  table.insert(hints, type(hint.label) == 'string' and hint.label or '?')
end
say('hint_dovik', table.concat(hints, '|'):find('Dovik, portrait 3', 1, true) ~= nil)
local tokens = request('textDocument/semanticTokens/full', {textDocument = {uri = uri}})
say('tokens_whole', tokens and #tokens.data > 0 and #tokens.data % 5 == 0)
local folds = request('textDocument/foldingRange', {textDocument = {uri = uri}}) or {}
say('folds', #folds > 0)

vim.lsp.stop_client(client)
wait('stop', function() return vim.lsp.client_is_stopped(client) end)
finish()
