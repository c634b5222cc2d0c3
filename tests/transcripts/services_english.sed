s/= [0-9][0-9]* bytes/= N bytes/
