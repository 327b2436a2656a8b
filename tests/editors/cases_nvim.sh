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
  # Said in full, and nothing else.
  grep -q 'veltfmt: veltfmt is not installed or not on PATH; the buffer is left as it is' \
    editor.log || fail "Neovim said: $(head -c 600 editor.log)"
  ! grep -qi 'error' editor.log || fail "Neovim said: $(head -c 600 editor.log)"
  finish
}
run_case "nvim: with veltfmt not on PATH, formatting and writing leave the file as it was" \
  nvim_missing_veltfmt

# wait_for_folds LINE: Lua that waits until LINE is in a fold.
wait_for_folds() {
  echo "if not vim.wait(20000, function() return vim.fn.foldlevel($1) > 0 end, 10) then" \
    "error('no fold at line $1') end"
}

nvim_folds() {
  needs_lsp
  cp "$EXAMPLE" DEMO.BAS
  # TYPE Reading is on line 5, END TYPE on line 8.
  sed -n 5p DEMO.BAS | grep -q '^TYPE Reading' || fail "line 5 of the example: $(sed -n 5p DEMO.BAS)"
  sed -n 8p DEMO.BAS | grep -q '^END TYPE' || fail "line 8 of the example: $(sed -n 8p DEMO.BAS)"
  nvim_with "vim.cmd('edit DEMO.BAS')" 'attached()' "$(wait_for_folds 6)" \
    "report('open ' .. vim.fn.foldclosed(6))" 'vim.fn.cursor(6, 1)' "vim.cmd('normal! zc')" \
    "report('closed ' .. vim.fn.foldclosed(6) .. ' ' .. vim.fn.foldclosedend(6))"
  expect_status 0
  # Nothing is folded at first; zc folds the block but for its closing line.
  grep -qx 'open -1' report || fail "report: $(cat report 2>&1)"
  grep -qx 'closed 5 7' report || fail "report: $(cat report 2>&1)"
  finish
}
run_case "nvim: folds come from the server, and zc closes a block" nvim_folds

nvim_range() {
  needs_lsp
  printf 'DO\nIF x THEN\ny = 1\nEND IF\nLOOP\nDO\nz = 1\nLOOP\n' >lines.bas
  nvim_with "vim.cmd('edit lines.bas')" 'vim.bo.shiftwidth = 2' 'vim.bo.expandtab = true' \
    'attached()' "vim.cmd('2,4Veltfmt')" "vim.cmd('silent noautocmd write! out')"
  expect_status 0
  # Those lines as the whole program has them; the others as they were.
  expect_bytes out 'DO\n  IF x THEN\n    y = 1\n  END IF\nLOOP\nDO\nz = 1\nLOOP\n'
  finish
}
run_case "nvim: :Veltfmt over a range lays out those lines alone" nvim_range

nvim_keeps_place() {
  needs_lsp
  many_procedures MANY.BAS
  formatted MANY.BAS want
  # Lines 203 and 204 change, line 201 (a SUB) does not; 202 to 204 are a FOR block.
  nvim_with "vim.cmd('edit MANY.BAS')" 'vim.bo.shiftwidth = 2' 'vim.bo.expandtab = true' \
    'attached()' "$(wait_for_folds 202)" "vim.fn.setpos(\"'a\", {0, 203, 3, 0})" \
    "vim.fn.setpos(\"'b\", {0, 201, 2, 0})" "vim.fn.setpos(\"'C\", {0, 204, 1, 0})" \
    "vim.fn.cursor(202, 1)" "vim.cmd('normal! zc')" \
    'vim.fn.cursor(203, 3)' "vim.cmd('Veltfmt')" \
    "report(table.concat({ vim.fn.line('.'), vim.fn.col('.'), vim.fn.line(\"'a\"),
      vim.fn.line(\"'b\"), vim.fn.line(\"'C\"), vim.fn.foldclosed(203) }, ' '))" \
    "vim.cmd('silent noautocmd write! out')"
  expect_status 0
  expect_same out want
  # The cursor on its text (moved by the indentation added: the bodies of the SUBs stay flat,
  # as the file has them), the marks and the fold kept.
  grep -qx '203 5 203 201 204 202' report || fail "report: $(cat report 2>&1)"
  finish
}
run_case "nvim: a whole-file change keeps the cursor's line, the marks and a closed fold" \
  nvim_keeps_place

nvim_open_and_save() {
  needs_lsp
  # With Neovim's own defaults (a tab for each level), in 4 blanks that the file's own
  # convention keeps, and under .editorconfig.
  printf 'SUB Show (N)\n\tFOR I = 1 TO N\n\t\tPRINT I\n\tNEXT\nEND SUB\n' >TABS.BAS
  laid_out_in_four
  cp TABS.BAS tabs-before
  nvim_with "vim.cmd('edit TABS.BAS')" 'attached()' "report('modified ' .. vim.inspect(vim.bo.modified))" \
    "vim.cmd('silent write')" "vim.cmd('edit FOUR.BAS')" 'attached()' \
    "report('modified ' .. vim.inspect(vim.bo.modified))" "vim.cmd('silent write')" \
    "vim.cmd('edit four/four.bas')" 'attached()' \
    "report('modified ' .. vim.inspect(vim.bo.modified))" "vim.cmd('silent write')"
  expect_status 0
  expect_same TABS.BAS tabs-before
  expect_laid_out_in_four_kept
  [ "$(cat report)" = "$(printf 'modified false\nmodified false\nmodified false')" ] ||
    fail "report: $(cat report)"
  finish
}
run_case "nvim: opening and writing a laid-out program changes nothing" nvim_open_and_save
