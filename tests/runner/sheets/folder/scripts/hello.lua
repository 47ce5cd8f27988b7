print("hello from " .. "scripts/hello.lua")
