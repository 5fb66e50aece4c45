-- Drives `pellomir lsp` through Neovim's own client: opens the sample script as cp932, waits for
-- its diagnostics, types a faulty line and a line Shift-JIS cannot hold, completes a portrait and
-- hovers a dialogue line. Each result is one line "name value" in $OUT; the shell test reads them.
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
vim.cmd('edit ' .. vim.fn.fnameescape(game .. '/script.txt'))
local buf = vim.api.nvim_get_current_buf()
say('fileencoding', vim.bo.fileencoding)

local published = 0
local client = vim.lsp.start_client({
  cmd = {program, 'lsp', '--game-dir', game},
  root_dir = game,
  name = 'pellomir',
  flags = {debounce_text_changes = 0},
  -- Neovim 0.7 counts in UTF-8 when the server agrees through the older offsetEncoding.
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

if not wait('open', function() return published >= 1 end) then return finish() end
say('opened_diagnostics', #vim.diagnostic.get(buf))
say('offset_encoding', vim.lsp.get_client_by_id(client).offset_encoding)

-- A dialogue line without its image: an error on that line at once.
local before = published
vim.api.nvim_buf_set_lines(buf, 3, 3, false, {'2,99,'})
wait('edit', function() return published > before end)
local found = vim.diagnostic.get(buf, {lnum = 3})
say('edit_error', found[1] and (found[1].severity .. ':' .. found[1].lnum .. ':' .. found[1].col) or 'none')

-- A character Shift-JIS cannot hold after Japanese text: the warning on its very byte.
local emoji = '2,3,ドヴィク,あいう😀です'
before = published
vim.api.nvim_buf_set_lines(buf, 4, 4, false, {emoji})
wait('emoji', function() return published > before end)
found = vim.diagnostic.get(buf, {lnum = 4})
say('emoji_warning', found[1] and (found[1].severity .. ':' .. found[1].col) or 'none')
say('emoji_byte', (emoji:find('😀', 1, true) - 1))

-- Portraits after "2,".
vim.api.nvim_buf_set_lines(buf, 3, 4, false, {'2,'})
local answer = vim.lsp.buf_request_sync(buf, 'textDocument/completion',
  {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 3, character = 2}}, 30000)
local items = {}
for _, response in pairs(answer or {}) do
  if response.result then items = response.result.items or response.result end
end
say('portraits', #items)
local picture = items[1] and items[1].documentation and items[1].documentation.value:match('%((file://[^)]+%.png)%)')
say('portrait_picture_exists', picture ~= nil and vim.fn.filereadable(vim.uri_to_fname(picture)) == 1)

-- The hover of the dialogue line the sample has on line 12 (now 14, after the two lines typed).
answer = vim.lsp.buf_request_sync(buf, 'textDocument/hover',
  {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 13, character = 1}}, 30000)
local hover = ''
for _, response in pairs(answer or {}) do
  if response.result then hover = response.result.contents.value end
end
local scene = hover:match('%((file://[^)]+%.png)%)')
say('hover_picture', scene and vim.uri_to_fname(scene) or 'none')
say('hover_line', vim.api.nvim_buf_get_lines(buf, 13, 14, false)[1])

vim.lsp.stop_client(client)
wait('stop', function() return vim.lsp.client_is_stopped(client) end)
say('modified_on_disk', 'checked by the shell')
finish()
