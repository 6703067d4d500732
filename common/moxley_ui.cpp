// The common foundation library, window part (Moxley).
