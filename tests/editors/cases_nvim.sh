# shellcheck shell=bash
# Neovim with editors/nvim/veltfmt.lua as its only configuration: the buffer laid out through
# `veltfmt --lsp` equals veltfmt's own output, the server's warnings arrive as diagnostics, and
# without veltfmt the buffer stays as it was.

# nvim_with LUA...: Neovim headless with the set-up as its init file, running the Lua lines in
# a function; a Lua error ends it with status 3 and the error in editor.log. Helpers there:
# attached() waits for the buffer's server, report(TEXT) adds a line to the file "report".
nvim_with() {
  needs_tool nvim
  {
    cat <<'LUA'
local function clients()
  if vim.lsp.get_clients then return vim.lsp.get_clients({ bufnr = 0, name = 'veltfmt' }) end
  local found = {}
  for _, client in pairs(vim.lsp.buf_get_clients(0)) do
    if client.name == 'veltfmt' then table.insert(found, client) end
  end
  return found
end
local function attached()
  local ok = vim.wait(20000, function()
    local client = clients()[1]
    return client ~= nil and client.initialized
  end, 10)
  if not ok then error('no veltfmt server attached to ' .. vim.api.nvim_buf_get_name(0)) end
end
local function report(text)
  local file = io.open('report', 'a')
  file:write(text, '\n')
  file:close()
end
local ok, err = pcall(function()
LUA
    printf '%s\n' "$@"
    cat <<'LUA'
end)
if not ok then
  io.stderr:write('error: ', tostring(err), '\n')
  vim.cmd('cquit 3')
end
vim.cmd('qall!')
LUA
  } >test.lua
  in_editor nvim --headless -i NONE -u "$EDITORS/nvim/veltfmt.lua" -c 'luafile test.lua'
}

nvim_formats_demo() {
  needs_lsp
  cp "$EXAMPLE" DEMO.BAS
  formatted DEMO.BAS want
  expect_changes DEMO.BAS want
  # veltfmt's default indent, given as the editor's options.
  nvim_with "vim.cmd('edit DEMO.BAS')" 'vim.bo.shiftwidth = 2' 'vim.bo.expandtab = true' \
    'attached()' "vim.cmd('Veltfmt')" "vim.cmd('silent noautocmd write! out')"
  expect_status 0
  expect_same out want
  expect_same DEMO.BAS "$EXAMPLE"
  finish
}
run_case "nvim: formatting the example through the server gives what veltfmt prints" \
  nvim_formats_demo

nvim_gq_and_write_lf() {
  needs_lsp
  printf "$UNTIDY_LF" >show.bas
  printf "$UNTIDY_LF" >SAVED.BAS
  formatted show.bas want
  expect_bytes want "$TIDY_LF"
  nvim_with "vim.cmd('edit show.bas')" 'vim.bo.shiftwidth = 2' 'vim.bo.expandtab = true' \
    'attached()' "vim.cmd('normal! gggqG')" "vim.cmd('silent noautocmd write! out')" \
    "vim.cmd('edit SAVED.BAS')" 'vim.bo.shiftwidth = 2' 'vim.bo.expandtab = true' \
    'attached()' "vim.cmd('silent write')"
  expect_status 0
  expect_same out want
  expect_bytes SAVED.BAS "$TIDY_LF"
  finish
}
run_case "nvim: gq, and writing an upper-case *.BAS, lay an LF program out" nvim_gq_and_write_lf

nvim_diagnostic() {
  needs_lsp
  printf "$BROKEN_LF" >broken.bas
  nvim_with "vim.cmd('edit broken.bas')" 'attached()' \
    'local ok = vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 10)' \
    "if not ok then error('no diagnostics') end" \
    'for _, d in ipairs(vim.diagnostic.get(0)) do report((d.lnum + 1) .. ": " .. d.message) end'
  expect_status 0
  grep -Eq '^2: .*NEXT without FOR' report || fail "diagnostics: $(cat report 2>&1)"
  finish
}
run_case "nvim: NEXT without FOR comes as a diagnostic on line 2" nvim_diagnostic

nvim_missing_veltfmt() {
  needs_tool nvim
  hide_installed_veltfmt
  cp "$EXAMPLE" DEMO.BAS
  nvim_with "vim.cmd('edit DEMO.BAS')" "report('filetype ' .. vim.bo.filetype)" \
    "vim.cmd('Veltfmt')" "vim.cmd('normal! gggqG')" "vim.cmd('silent noautocmd write! out')" \
    "vim.cmd('silent write')" "report('clients ' .. #clients())"
  expect_status 0
  expect_same out "$EXAMPLE"
  expect_same DEMO.BAS "$EXAMPLE"
  grep -qx 'filetype basic' report || fail "report: $(cat report 2>&1)"
  grep -qx 'clients 0' report || fail "report: $(cat report 2>&1)"
  [ ! -s editor.log ] || fail "Neovim said: $(head -c 600 editor.log)"
  finish
}
run_case "nvim: with veltfmt not on PATH, formatting and writing leave the file as it was" \
  nvim_missing_veltfmt
