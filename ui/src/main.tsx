import { createRoot } from 'react-dom/client';
import { App } from './App';
import { installServices, selectServices } from './services';
import { readSettings } from './services/settings';
import './styles.css';

installServices(selectServices(readSettings()));

createRoot(document.getElementById('root')!).render(<App />);
