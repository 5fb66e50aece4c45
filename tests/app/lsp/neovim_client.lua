-- Drives `pellomir lsp` through Neovim's own client as the README's set-up starts it (its init.lua
-- is the README's block, pasted unchanged): opens the sample script, a UTF-8 script and a new
-- script, types a faulty line and a line Shift-JIS cannot hold, completes a portrait, the map's
-- centre and an NPC by name, hovers a dialogue line and reads the outline. Each result is one line
-- "name value" in $OUT; the shell test reads them.
local game, out = os.getenv('GAME'), os.getenv('OUT')
local lines = {}
local function say(name, value) table.insert(lines, name .. ' ' .. tostring(value)) end
local function finish()
  local file = io.open(out, 'w')
  file:write(table.concat(lines, '\n') .. '\n')
  file:close()
  vim.cmd('qall!')
end
local function wait(what, test)
  local ok = vim.wait(30000, test, 50)
  if not ok then say('timeout', what) end
  return ok
end
local function client_of(buf)
  for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
    if client.name == 'pellomir' then return client end
  end
end
local function request(buf, method, params)
  params.textDocument = { uri = vim.uri_from_bufnr(buf) }
  local answer, err = vim.lsp.buf_request_sync(buf, method, params, 30000)
  for _, response in pairs(answer or {}) do
    if response.err then return nil, response.err end
    return response.result
  end
  return nil, err
end

-- The sample script, Shift-JIS at the top of the game folder: attached, read as cp932, no findings.
vim.cmd('edit ' .. vim.fn.fnameescape(game .. '/script.txt'))
local buf = vim.api.nvim_get_current_buf()
say('fileencoding', vim.bo.fileencoding)
if not wait('attach', function() return client_of(buf) ~= nil and client_of(buf).initialized end) then return finish() end
say('offset_encoding', client_of(buf).offset_encoding)
say('omnifunc', vim.bo[buf].omnifunc)
-- Diagnostics come once the server has the text; none for the sample.
local symbols = request(buf, 'textDocument/documentSymbol', {}) or {}
say('outline_acts', #symbols)
say('outline_first_scenes', symbols[1] and symbols[1].children and #symbols[1].children or 0)
say('opened_diagnostics', #vim.diagnostic.get(buf))

-- A dialogue line without its image: an error on that line at once.
vim.api.nvim_buf_set_lines(buf, 3, 3, false, {'2,99,'})
wait('edit', function() return #vim.diagnostic.get(buf, {lnum = 3}) > 0 end)
local found = vim.diagnostic.get(buf, {lnum = 3})
say('edit_error', found[1] and (found[1].severity .. ':' .. found[1].lnum .. ':' .. found[1].col .. '-' .. found[1].end_col) or 'none')

-- A character Shift-JIS cannot hold, in a Shift-JIS script: an error on its very bytes.
local emoji = '2,3,ドヴィク,あいう😀です'
vim.api.nvim_buf_set_lines(buf, 4, 4, false, {emoji})
wait('emoji', function() return #vim.diagnostic.get(buf, {lnum = 4}) > 0 end)
found = vim.diagnostic.get(buf, {lnum = 4})
say('emoji_finding', found[1] and (found[1].severity .. ':' .. found[1].col .. '-' .. found[1].end_col) or 'none')
say('emoji_bytes', (emoji:find('😀', 1, true) - 1) .. '-' .. (emoji:find('😀', 1, true) + 3))

-- Portraits after "2,", the whole centre after "bg,100,", NPCs by a part of their name after
-- "16," (the built-in table's names are "仮名１５" and the like).
vim.api.nvim_buf_set_lines(buf, 3, 5, false, {'2,', 'bg,100,', '16,名１'})
local function items(line, character)
  local result = request(buf, 'textDocument/completion', {position = {line = line, character = character}}) or {}
  return result.items or result
end
local portraits = items(3, 2)
say('portraits', #portraits)
local picture = portraits[1] and portraits[1].documentation and portraits[1].documentation.value:match('%((file://[^)]+%.png)%)')
say('portrait_picture_exists', picture ~= nil and vim.fn.filereadable(vim.uri_to_fname(picture)) == 1)
local centre = items(4, 7)
say('centre', centre[1] and centre[1].textEdit.newText or 'none')
local npcs = items(5, #'16,名１')
local named = #npcs > 0
for _, item in ipairs(npcs) do named = named and item.label:find('名１', 1, true) ~= nil end
say('npcs_by_name', named)
vim.api.nvim_buf_set_lines(buf, 3, 6, false, {})

-- The hover of the dialogue line the sample has on line 12 (the lines typed are gone again).
local hover = request(buf, 'textDocument/hover', {position = {line = 11, character = 1}}) or {contents = {value = ''}}
local scene = hover.contents.value:match('%((file://[^)]+%.png)%)')
say('hover_picture', scene and vim.uri_to_fname(scene) or 'none')
say('hover_line', vim.api.nvim_buf_get_lines(buf, 11, 12, false)[1])

-- A UTF-8 script in scripts/, and a new script there: both attached, the first read as UTF-8.
vim.cmd('edit ' .. vim.fn.fnameescape(game .. '/scripts/utf8.txt'))
local utf8 = vim.api.nvim_get_current_buf()
say('utf8_fileencoding', vim.bo.fileencoding)
say('utf8_attached', wait('utf8', function() return client_of(utf8) ~= nil end))
vim.cmd('edit ' .. vim.fn.fnameescape(game .. '/scripts/new.txt'))
local new = vim.api.nvim_get_current_buf()
say('new_attached', wait('new', function() return client_of(new) ~= nil end))
vim.api.nvim_buf_set_lines(new, 0, -1, false, {'bg,100,4800,1920', '2,99,'})
say('new_checked', wait('new check', function() return #vim.diagnostic.get(new, {lnum = 1}) > 0 end))

local client = client_of(buf)
vim.lsp.stop_client(client.id)
wait('stop', function() return vim.lsp.client_is_stopped(client.id) end)
finish()
